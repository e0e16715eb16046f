#pragma once

#include "core/Version.h"

// Who makes the program, where to reach them and what the banner advertises.
// The addresses sit under the reserved .example domain until real ones exist.
namespace MakerInfo {

inline constexpr char kProductName[] = "Veltrane";
inline constexpr char kWebAddress[] = VELTRANE_WEB_ADDRESS;
// Shown as the web link's text; the link itself opens kWebAddress.
inline constexpr char kWebAddressText[] = VELTRANE_WEB_ADDRESS_TEXT;
inline constexpr char kSupportAddress[] = "support@veltrane.example";
inline constexpr char kCopyright[] =
    "Copyright \u00a9 2026 Veltrane Software.\nAll rights reserved.";

inline constexpr char kBannerHeadline[] = "Veltrane Site Auditor";
inline constexpr char kBannerBody[] =
    "Finds broken links and missing pages on your own site before your visitors do.";

} // namespace MakerInfo
