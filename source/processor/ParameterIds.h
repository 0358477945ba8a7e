#pragma once

// The parameters' identities, as saved states and hosts know them: never change one.
namespace parameter_ids
{
inline constexpr const char* drive = "drive";
inline constexpr const char* blend = "blend";
inline constexpr const char* page = "page";
} // namespace parameter_ids
