#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Reads a saved state strictly, before any general XML parser sees it. States
// come from project files users share, so they are untrusted: only our own
// shape is accepted (the framework's binary header, then an XML `STATE`
// element holding `PARAM id=".." value=".."` elements, nothing nested deeper),
// within a size far above our own states (a few hundred bytes).
namespace state_reader
{
// Our own states are a few hundred bytes.
constexpr std::size_t maxStateBytes = 16 * 1024;

struct Param
{
    std::string id;
    // Empty when the element is damaged (a value that is not a finite number,
    // a repeated or missing attribute): the setting keeps its current value.
    std::optional<float> value;
};

// The parameters of a state, in order; nothing when the bytes are not a state of ours.
std::optional<std::vector<Param>> read (const void* data, std::size_t sizeInBytes);
} // namespace state_reader
