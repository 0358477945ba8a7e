#pragma once

// The parameters' identities, as saved states and hosts know them: never change one.
namespace parameter_ids
{
inline constexpr const char* drive = "drive";
inline constexpr const char* blend = "blend";
inline constexpr const char* page = "page";
} // namespace parameter_ids

// Their places in the parameter list, the order hosts see them in.
namespace parameter_index
{
inline constexpr int drive = 0;
inline constexpr int blend = 1;
inline constexpr int page = 2;
} // namespace parameter_index

// Settings of an instance that are saved with it but are not host parameters
// (no host should automate them), as saved states know them: never change one.
namespace setting_ids
{
inline constexpr const char* oversampling = "oversampling";             // 2, 4, 8 or 16
inline constexpr const char* renderOversampling = "renderOversampling"; // 0 (as playback), 2, 4, 8 or 16
inline constexpr const char* editorWidth = "editorWidth";               // the editor's size as the user left it,
inline constexpr const char* editorHeight = "editorHeight";             // 0 x 0 before any resize
} // namespace setting_ids
