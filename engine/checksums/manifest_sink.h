#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "checksums/manifest_writer.h"
#include "results/result_sink.h"

namespace vellum {

class ChecksumCheck;

// The manifest being written, as one of a job's sinks: a line for every file read to its end,
// with the digest the job made. When the manifest written is the one the job checks (rewritten),
// a file that does not match or could not be read keeps the digest listed for it, and so do the
// listed files the job did not meet, so that the manifest never comes to vouch for damaged
// content. A failure to write is kept, not thrown: nothing more is added, and Finish abandons
// the manifest.
class ManifestSink final : public ResultSink {
public:
    ManifestSink(std::unique_ptr<ManifestWriter> writer, std::shared_ptr<ChecksumCheck> rewritten);

    void FileDone(const FileOutcome& outcome) override;

    // After the job (stopped: at the user's request, paths: its top-level paths): commits the
    // manifest, or abandons it when the job was stopped or a write failed. Returns whether it
    // was committed.
    bool Finish(bool stopped, const std::vector<std::string>& paths);

    // The first failure's message; empty while there is none.
    const std::string& error() const { return error_; }
    // Listed digests kept for files that did not match, could not be read or were not met.
    std::int64_t kept() const { return kept_; }
    ManifestWriter& writer() { return *writer_; }

private:
    void Add(const std::string& path, const std::string& hex);

    std::unique_ptr<ManifestWriter> writer_;
    std::shared_ptr<ChecksumCheck> rewritten_;
    std::string error_;
    std::int64_t kept_ = 0;
};

}  // namespace vellum
