#include "volumes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QStorageInfo>
#include <algorithm>

#ifndef Q_OS_WIN
#include "platform/mount_table.h"
#endif

namespace vellum::ui::shell {

namespace {

// The volumes as Qt lists them, each asked for its label and whether it is ready: on POSIX
// systems the mounts the mount table takes for the user's volumes, on Windows every one (the
// drive letters).
QList<QStorageInfo> UserVolumes() {
#ifdef Q_OS_WIN
    return QStorageInfo::mountedVolumes();
#else
    QList<QStorageInfo> volumes;
    for (const MountTable::Mount& mount : MountTable::Current().UserVolumes()) {
        volumes.push_back(QStorageInfo(QString::fromStdString(mount.point)));
    }
    return volumes;
#endif
}

// Where the user's volumes are mounted, found without asking any of the file systems (which a
// hung network share or device would not answer): from the mount table where there is one,
// elsewhere from the volumes.
QSet<QString> MountPoints() {
    QSet<QString> points;
#ifdef Q_OS_WIN
    for (const Volume& volume : MountedVolumes()) points.insert(volume.rootPath);
#else
    for (const MountTable::Mount& mount : MountTable::Current().UserVolumes()) {
        points.insert(QString::fromStdString(mount.point));
    }
#endif
    return points;
}

}  // namespace

QList<Volume> MountedVolumes() {
    QList<Volume> volumes;
    QSet<QString> seen;
    for (const QStorageInfo& info : UserVolumes()) {
        if (!info.isValid() || !info.isReady()) continue;
        const QString root = QDir::fromNativeSeparators(info.rootPath());
        if (seen.contains(root)) continue;
        seen.insert(root);
        Volume volume;
        volume.rootPath = root;
        volume.displayName = info.displayName();
        if (volume.displayName.isEmpty() || volume.displayName == root) {
            const QString name = QFileInfo(root).fileName();
            volume.displayName = name.isEmpty() ? root : name;
        }
#ifndef Q_OS_WIN
        volume.removable = MountTable::IsRemovablePlace(root.toStdString());
#endif
        volumes.push_back(volume);
    }
    std::sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) {
        if ((a.rootPath == QDir::rootPath()) != (b.rootPath == QDir::rootPath())) {
            return a.rootPath == QDir::rootPath();
        }
        return a.rootPath < b.rootPath;
    });
    return volumes;
}

VolumeIconProvider* SharedVolumeIconProvider() {
    static VolumeIconProvider* const provider = new VolumeIconProvider;
    return provider;
}

QIcon VolumeIconProvider::icon(const QFileInfo& info) const {
    bool mount_point = false;
    if (info.isDir()) {
        const QMutexLocker lock(&mutex_);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (read_at_ < 0 || now - read_at_ > 2000) {
            roots_ = MountPoints();
            read_at_ = now;
        }
        mount_point = roots_.contains(info.absoluteFilePath());
    }
    if (mount_point) return QFileIconProvider::icon(QFileIconProvider::Drive);
    if (info.isDir()) return QFileIconProvider::icon(QFileIconProvider::Folder);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    // Looking an icon up in the theme searches its folders; once per type is enough.
    const QMutexLocker lock(&mutex_);
    auto cached = icons_.constFind(mime.name());
    if (cached != icons_.constEnd()) return *cached;
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull()) icon = QFileIconProvider::icon(QFileIconProvider::File);
    icons_.insert(mime.name(), icon);
    return icon;
}

QString VolumeIconProvider::type(const QFileInfo& info) const {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

}  // namespace vellum::ui::shell
