# Run after the framework has written an LV2 bundle's dsp.ttl (cmake -P, with
# -DTTL=path). The framework's LV2 writer of this version gives a choice
# parameter's scale points as 0..1 fractions although its range is the
# choice index, so hosts label the wrong values; and it writes the maker's
# e-mail as a bare relative IRI. Both are rewritten here.
cmake_minimum_required(VERSION 3.22)
file(READ "${TTL}" text)

# Splits the text in `var` at the first `marker`: what comes before goes to
# `head` and `var` keeps the rest (marker included); `found` says whether it was there.
macro(split_at var marker head found)
    string(FIND "${${var}}" "${marker}" split_position)
    if(split_position EQUAL -1)
        set(${found} FALSE)
    else()
        set(${found} TRUE)
        string(SUBSTRING "${${var}}" 0 ${split_position} ${head})
        string(SUBSTRING "${${var}}" ${split_position} -1 ${var})
    endif()
endmacro()

# Each enumerated parameter: "lv2:minimum A ;\n\tlv2:maximum B\t ;" then its
# scale points up to the block's closing " .". With integer A and B and
# B - A + 1 points, point k stands for the value A + k.
set(out "")
set(rest "${text}")
set(marker "lv2:portProperty lv2:enumeration")
while(TRUE)
    split_at(rest "${marker}" head found)
    if(NOT found)
        break()
    endif()
    string(REGEX MATCH "lv2:minimum ([-0-9]+) ;[ \t\n]*lv2:maximum ([-0-9]+)[ \t]*;[ \t\n]*$" range "${head}")
    set(low "${CMAKE_MATCH_1}")
    set(high "${CMAKE_MATCH_2}")
    string(FIND "${rest}" " .\n" blockEnd)
    string(SUBSTRING "${rest}" 0 ${blockEnd} block)
    string(SUBSTRING "${rest}" ${blockEnd} -1 rest)
    string(REGEX MATCHALL "rdf:value [-0-9.e]+" points "${block}")
    list(LENGTH points count)
    if(range AND count GREATER 1)
        math(EXPR span "${high} - ${low} + 1")
        if(span EQUAL count)
            set(fixed "")
            set(k 0)
            while(TRUE)
                split_at(block "rdf:value " before found)
                if(NOT found)
                    break()
                endif()
                string(FIND "${block}" " ;" e)
                string(SUBSTRING "${block}" ${e} -1 block)
                math(EXPR v "${low} + ${k}")
                string(APPEND fixed "${before}rdf:value ${v}")
                math(EXPR k "${k} + 1")
            endwhile()
            set(block "${fixed}${block}")
        endif()
    endif()
    string(APPEND out "${head}${block}")
endwhile()
string(APPEND out "${rest}")

# An e-mail is a mailto: IRI.
string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" out "${out}")
file(WRITE "${TTL}" "${out}")
