#pragma once

// The credits of the about panel and the splash window: who made Vellum and what it is built
// with. Captions and hints keep the blank on each side that the about panel's labels have. Each
// desktop program names the toolkit its shell controls come from itself.
namespace vellum::frontend::about {

inline constexpr const char* kAuthor = " Fennick ";
inline constexpr const char* kAuthorMail = " mailto:fennick@vellum.example.org ";
// The maker's web address, and that of the vendor of the compiler Vellum is built with.
inline constexpr const char* kMakerAddress = " vellum.example.org ";
inline constexpr const char* kToolVendorAddress = " gcc.gnu.org ";
// The build tool, with its project page.
inline constexpr const char* kBuildToolName = " CMake ";
inline constexpr const char* kBuildToolAddress = " https://cmake.org ";

}  // namespace vellum::frontend::about
