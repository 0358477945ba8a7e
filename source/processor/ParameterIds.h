#pragma once

// The parameters' identities, as saved states and hosts know them: never change one.
namespace parameter_ids
{
inline constexpr const char* drive = "drive";
inline constexpr const char* blend = "blend";
inline constexpr const char* page = "page";
} // namespace parameter_ids

// Settings of an instance that are saved with it but are not host parameters
// (no host should automate them), as saved states know them: never change one.
namespace setting_ids
{
inline constexpr const char* oversampling = "oversampling";             // 2, 4, 8 or 16
inline constexpr const char* renderOversampling = "renderOversampling"; // 0 (as playback), 2, 4, 8 or 16
} // namespace setting_ids
