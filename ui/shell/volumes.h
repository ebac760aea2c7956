#pragma once

#include <QFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

namespace vellum::ui::shell {

// A mounted volume a user would call a drive: the file system root, a disk partition, a
// removable medium, a network share (which mounts those are, the engine's MountTable says);
// on Windows a drive letter.
struct Volume {
    QString rootPath;        // where it is mounted, e.g. "/media/ann/DISC" or "D:/"
    QString displayName;     // the volume's label, or the last part of rootPath
    bool removable = false;  // mounted where removable media go (/media, /run/media, /mnt)
};

// The volumes mounted now that are ready, the file system root first, then by rootPath.
QList<Volume> MountedVolumes();

// Icons and type names of the file system model, with a drive icon for each folder where a
// volume is mounted. A file's icon and type come from its name alone: finding them from its
// content would read every file of a folder as soon as it is listed, which on a damaged disc
// means stalls on bad sectors before the user has asked for anything. The set of mount points
// is read again when it is older than two seconds. The model calls this from its gatherer thread
// too, hence the lock.
class VolumeIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override;
    using QFileIconProvider::icon;
    QString type(const QFileInfo& info) const override;

private:
    mutable QMutex mutex_;
    mutable QSet<QString> roots_;          // guarded by mutex_
    mutable QHash<QString, QIcon> icons_;  // by MIME type name; guarded by mutex_
    mutable qint64 read_at_ = -1;
};

// The one provider the shell controls' models share; it lives as long as the process.
VolumeIconProvider* SharedVolumeIconProvider();

}  // namespace vellum::ui::shell
