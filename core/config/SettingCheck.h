// Numbers read from Config.ini and the settings database are checked once,
// where they are read: a text that is no number, is not finite or lies
// outside the range the code can use gives the default instead, with one log
// line naming the key and the text.
#pragma once

#include <string>

// True when text (surrounding blanks allowed) is a finite number in
// low..high; otherwise false, after the log line naming source, key, text and
// the default used instead.
bool CheckSetting(const char* source, const std::string& key, const std::string& text, double low,
                  double high, const std::string& fallbackText);
// The number in text when it passes CheckSetting, else fallback.
double CheckedSetting(const char* source, const std::string& key, const std::string& text,
                      double low, double high, double fallback);
// The same for integer settings; a fraction is cut toward zero.
int CheckedIntSetting(const char* source, const std::string& key, const std::string& text, int low,
                      int high, int fallback);
