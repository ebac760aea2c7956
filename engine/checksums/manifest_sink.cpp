/*
 * Writes a line for each file the job read through, with the digest the job made. When the
 * manifest being written is the one the job checks, a file with no new digest, a failed match or
 * an unreadable file keeps its listed digest instead. Add turns write exceptions into error_,
 * after which later lines are dropped. Finish adds listed files the job reported missing, then
 * commits or abandons the writer.
 */
#include "checksums/manifest_sink.h"

#include <exception>

#include "checksums/checksum_check.h"

namespace vellum {

ManifestSink::ManifestSink(std::unique_ptr<ManifestWriter> writer,
                           std::shared_ptr<ChecksumCheck> rewritten)
    : writer_(std::move(writer)), rewritten_(std::move(rewritten)) {}

void ManifestSink::Add(const std::string& path, const std::string& hex) {
    // After the first failure no further line is written, and Finish then abandons the manifest.
    if (!error_.empty()) return;
    try {
        writer_->Add(path, hex);
    } catch (const std::exception& e) {
        error_ = e.what();
    }
}

void ManifestSink::FileDone(const FileOutcome& outcome) {
    if (rewritten_) {
        const auto found = rewritten_->index().Find(outcome.path);
        // When several listings name the path, only the first one added supplies the kept digest.
        const auto* listed = found.empty() ? nullptr : found.front();
        if (listed != nullptr &&
            (outcome.written_digest.empty() || outcome.checksum.status == ChecksumStatus::Failed ||
             outcome.checksum.status == ChecksumStatus::Unreadable)) {
            Add(outcome.path, listed->entry.hex);
            ++kept_;
            return;
        }
    }
    if (!outcome.written_digest.empty()) Add(outcome.path, outcome.written_digest);
}

bool ManifestSink::Finish(bool stopped, const std::vector<std::string>& paths) {
    if (stopped || !error_.empty()) {
        writer_->Abandon();
        return false;
    }
    try {
        if (rewritten_) {
            // Missing problems are listed files the job never met, so keeping their digests stops
            // them dropping out of the rewritten manifest.
            for (const auto& problem : rewritten_->Totals(false, paths).problems) {
                if (problem.status != ChecksumStatus::Missing) continue;
                const auto found = rewritten_->index().Find(problem.path);
                if (found.empty()) continue;
                writer_->Add(problem.path, found.front()->entry.hex);
                ++kept_;
            }
        }
        writer_->Commit();
        return true;
    } catch (const std::exception& e) {
        error_ = e.what();
        writer_->Abandon();
        return false;
    }
}

}  // namespace vellum
