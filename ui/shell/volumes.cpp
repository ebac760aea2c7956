#include "volumes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QStorageInfo>
#include <algorithm>

namespace vellum::ui::shell {

namespace {

bool IsDriveLike(const QStorageInfo& info) {
    if (!info.isValid() || !info.isReady()) return false;
    const QString root = info.rootPath();
    if (root == QDir::rootPath()) return true;
    const QByteArray type = info.fileSystemType();
    const QByteArray device = info.device();
    if (type == "squashfs") return false;  // snap packages and live images
    for (const char* prefix : {"/proc", "/sys", "/dev", "/run/user", "/snap", "/boot/efi"}) {
        if (root == QLatin1String(prefix) || root.startsWith(QLatin1String(prefix) + '/')) {
            return false;
        }
    }
    static const QList<QByteArray> network = {"nfs",   "nfs4", "cifs",  "smb3",
                                              "smbfs", "9p",   "sshfs", "fuse.sshfs"};
    if (network.contains(type)) return true;
    if (type.startsWith("fuse.") && type != "fuse.portal" && type != "fuse.gvfsd-fuse") return true;
    return device.startsWith("/dev/");
}

bool IsRemovablePlace(const QString& root) {
    for (const char* prefix : {"/media/", "/run/media/", "/mnt/"}) {
        if (root.startsWith(QLatin1String(prefix))) return true;
    }
    return false;
}

// Where disks, media and shares are mounted, found without asking any of the file systems (which
// a hung network share or device would not answer): on Linux from the kernel's mount table,
// elsewhere from the volumes.
QSet<QString> MountPoints() {
    QSet<QString> points;
#ifdef Q_OS_LINUX
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (table.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 3) continue;
            const QByteArray& device = fields[0];
            const QByteArray& type = fields[2];
            const bool drive_like = device.startsWith("/dev/") || type.startsWith("fuse.") ||
                                    type == "nfs" || type == "nfs4" || type == "cifs" ||
                                    type == "smb3" || fields[1] == "/";
            if (!drive_like) continue;
            // Blanks and the like are written as octal escapes.
            QByteArray point = fields[1];
            for (qsizetype i = point.indexOf('\\'); i >= 0 && i + 3 < point.size();
                 i = point.indexOf('\\', i + 1)) {
                point.replace(
                    i, 4, QByteArray(1, static_cast<char>(point.mid(i + 1, 3).toInt(nullptr, 8))));
            }
            points.insert(QString::fromUtf8(point));
        }
        return points;
    }
#endif
    for (const Volume& volume : MountedVolumes()) points.insert(volume.rootPath);
    return points;
}

}  // namespace

QList<Volume> MountedVolumes() {
    QList<Volume> volumes;
    QSet<QString> seen;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
        if (!IsDriveLike(info)) continue;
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
        volume.removable = IsRemovablePlace(root);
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
