#include "volumes.h"

#include <QDateTime>
#include <QDir>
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
    static const QList<QByteArray> network = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p",
                                              "sshfs", "fuse.sshfs"};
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
            roots_.clear();
            for (const Volume& volume : MountedVolumes()) roots_.insert(volume.rootPath);
            read_at_ = now;
        }
        mount_point = roots_.contains(info.absoluteFilePath());
    }
    if (mount_point) return QFileIconProvider::icon(QFileIconProvider::Drive);
    if (info.isDir()) return QFileIconProvider::icon(QFileIconProvider::Folder);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    QIcon themed = QIcon::fromTheme(mime.iconName());
    if (themed.isNull()) themed = QIcon::fromTheme(mime.genericIconName());
    return themed.isNull() ? QFileIconProvider::icon(QFileIconProvider::File) : themed;
}

QString VolumeIconProvider::type(const QFileInfo& info) const {
    if (!info.isFile()) return QFileIconProvider::type(info);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}

}  // namespace vellum::ui::shell
