#pragma once

#include <string>
#include <vector>

#include "job/job_options.h"
#include "platform/file_services.h"
#include "problem_rows.h"

// What both desktop programs do before a rescue job starts: the entries' captions, which rows
// of the Problems tab a rescue copies, the check of the folder chosen, and the job's options.
namespace vellum::frontend {

// The entry beside the job controls (over the selection, as READ! takes it), the one in the
// Problems tab's context menu (over the selected rows' files), and the folder dialog's title.
inline constexpr const char* kRescueToCaption = "Rescue &To...";
inline constexpr const char* kRescueSelectedCaption = "Rescue &Selected To...";
inline constexpr const char* kRescueDialogTitle = "Rescue To";

// Whether "Rescue Selected To..." copies a row's file: every file the job met, also one that
// could not be opened (a later try may open it); not a folder that could not be listed, nor a
// file the manifest lists that the job did not meet.
bool RescuesRow(ProblemRow::Kind kind);

// The check before a rescue of paths (absolute) into dest (absolute): empty when it may start,
// else the refusal to show the user, worded by the engine. Reads metadata only.
std::string RescueRefusal(const std::string& dest, const std::vector<std::string>& paths,
                          FileServices& files = PlatformFileServices());

// options made a rescue into dest: its copies made from the job's reads, in map mode, so that
// the Problems rows and the report are those of a map job.
void SetRescue(JobOptions& options, const std::string& dest);

}  // namespace vellum::frontend
