#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_services.h"
#include "results/result_sink.h"

namespace vellum {

class ChecksumCheck;

// Everything a reading job is given, with the defaults both front ends start from. Filled by the
// front end and handed to the job's constructor; the job never changes it.
struct JobOptions {
    std::vector<std::string> paths;  // top-level files and folders, in the order given
    bool big_buffer = false;         // 2 MiB requests instead of 4 KiB
    ReadMode read_mode = ReadMode::FromMedium;

    // Map mode: a failed request no longer ends the file; its span is re-read in small units to
    // find the exact unreadable ranges, and reading goes on after it.
    bool map = false;
    double map_seconds = 300;   // time budget per file for the mapping
    double slow_seconds = 1.0;  // a file whose slowest request took this long is slow
    // Rescue: copy every file into this folder from the same reads (map mode implied), as
    // `cp -r PATH... DEST` would place it; a partial copy keeps a mapfile beside it, and a later
    // job into the same folder reads only what the mapfiles lack. Empty for no rescue. The front
    // end checks it first (rescue::CheckDestination).
    std::string rescue_to;
    // Hand every file's outcome to the view (FileFinished), not only those with a problem.
    bool every_outcome = false;

    // Checksums (where the engine is built with them): compare each file's digest, made from the
    // same reads, with the manifest's entry for it; the job fills the check in.
    std::shared_ptr<ChecksumCheck> sums;
    // Make every file's digest with this algorithm, for writing a manifest: "md5", "sha1",
    // "sha256" or "sha512"; empty for none.
    std::string write_algorithm;
    // Files the walk leaves out: the files the job itself writes (the result, the manifest being
    // written and its temporary file), by path and, for an entry of the same name, by identity.
    std::vector<std::string> skip;
    // Where the job's result goes (every file's outcome, whatever every_outcome says, and the
    // summary): the streamed result file, the kept result, the manifest being written; each is
    // the job's to call until its end-of-thread handler was called.
    std::vector<std::shared_ptr<ResultSink>> sinks;
};

}  // namespace vellum
