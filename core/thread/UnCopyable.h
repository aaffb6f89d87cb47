// Base of the classes whose objects are never copied (locks, thread observers).
#pragma once

class CUnCopyable {
protected:
    CUnCopyable() = default;
    ~CUnCopyable() = default;

public:
    CUnCopyable(const CUnCopyable&) = delete;
    CUnCopyable& operator=(const CUnCopyable&) = delete;
};
