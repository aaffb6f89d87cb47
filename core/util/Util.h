// Small stateless helpers that several parts share: text splitting, program
// folder and version, date and time texts, rectangle arithmetic. Numbers are
// formatted independently of the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/geometry.h"

// Appends the pieces of text between the delimiters to out and returns their
// number. An empty text gives one empty piece; a delimiter at the very end
// adds no empty last piece; one at the start gives an empty first piece.
int SplitString(const std::string& text, char delimiter, std::vector<std::string>& out);
// The second piece when text splits into exactly two, else the empty string.
std::string GetValueOfPair(const std::string& text, char delimiter);
// "RGB(%d, %d, %d)" of a 0x00BBGGRR colour.
std::string FormatRGB(uint32_t colorRef);

// Folder of the program without trailing "/".
std::string GetModuleFolder();
// "Ver[%d.%d.%d.%d]" of the program's file version.
std::string GetFileVersionText();

// Today's local date "%.4d%.2d%.2d"; the date of t for FormatDateText.
std::string GetTodayText();
std::string FormatDateText(const pv::LocalTime& t);
// The current local time "[%H:%M:%S]".
std::string GetTimeStamp();
// "%H:%M:%S" of the given time.
std::string FormatTimeHMS(const pv::LocalTime& t);
// order 0 "yyyy-mm-dd", 1 "mm-dd-yyyy", 2 "dd-mm-yyyy", each with " hh:mm:ss";
// any other order gives the empty string.
std::string FormatDateTime(int order, const pv::LocalTime& t);

// Area of the intersection x 100 / area of a; 0 when they do not intersect.
float GetOverlapPercent(const pv::Rect& a, const pv::Rect& b);
// Brings r inside bounds (client areas whose left and top are 0).
pv::Rect KeepRectInside(const pv::Rect& bounds, const pv::Rect& r);
