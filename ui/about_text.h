#pragma once

#include <QString>

// The credits of the about panel and the splash window: who made Vellum and what it is built
// with. Captions and hints keep the blank on each side that the about panel's labels have.
namespace vellum::ui::about {

inline const QString kAuthor = QStringLiteral(" Fennick ");
inline const QString kAuthorMail = QStringLiteral(" mailto:fennick@vellum.example.org ");
// The maker's web address, and that of the vendor of the compiler Vellum is built with.
inline const QString kMakerAddress = QStringLiteral(" vellum.example.org ");
inline const QString kToolVendorAddress = QStringLiteral(" gcc.gnu.org ");
// The toolkit the shell controls are built on, and the build tool, with their project pages.
inline const QString kToolkitName = QStringLiteral("Qt");
inline const QString kToolkitAddress = QStringLiteral(" https://www.qt.io ");
inline const QString kBuildToolName = QStringLiteral(" CMake ");
inline const QString kBuildToolAddress = QStringLiteral(" https://cmake.org ");

}  // namespace vellum::ui::about
