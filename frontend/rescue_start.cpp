/*
 * Thin glue for starting a rescue: the destination check belongs to the engine, and setting a
 * destination also turns on map mode.
 */
#include "rescue_start.h"

#include "rescue/rescue_destination.h"

namespace vellum::frontend {

bool RescuesRow(ProblemRow::Kind kind) {
    return kind != ProblemRow::Kind::ListingFailed && kind != ProblemRow::Kind::Missing;
}

std::string RescueRefusal(const std::string& dest, const std::vector<std::string>& paths,
                          FileServices& files) {
    return rescue::CheckDestination(dest, paths, files);
}

void SetRescue(JobOptions& options, const std::string& dest) {
    options.rescue_to = dest;
    // Clearing dest leaves map as it was.
    if (!dest.empty()) options.map = true;
}

}  // namespace vellum::frontend
