// Camera-data slots and temperature tables, shared by every camlink family.
//
// Irvex owns 32 slots, allocated when the library loads and kept for the life
// of the process: one per connected camera or open recording, each with four
// frame buffers and up to four range tables (65536 temperatures each, degrees
// Celsius), indexed by IRF_DYNAMIC_RANGE_T. Two built-in tables, NORMAL and
// HIGH, serve cameras of information version 0x20.
//
// Threads: BindSlot, ClaimSlot and ReleaseSlot need the slot lock held
// (std::lock_guard on SlotLock()); lookups and the buffers are used without
// it. A slot must not be released while another thread still reads it.
#pragma once

#include <cstdint>
#include <mutex>

#include "camlink/irvex.h"

namespace irvex {

inline constexpr int kSlotCount = 32;
inline constexpr uint32_t kTableEntries = 65536;
inline constexpr uint32_t kFrameBufferWords = 1u << 20;  // 2 MiB of u16
inline constexpr uint32_t kSumBufferWords = 1u << 20;    // 4 MiB of u32

struct RangeTable {
    char name[24];  // up to 10 characters, zero-padded
    uint16_t rawMin;
    uint16_t rawMax;
    uint16_t rawCount;  // rawMax - rawMin (16-bit)
    float lowest;       // degrees Celsius
    float highest;
    float span;                  // highest - lowest
    float step;                  // span / rawCount (not finite for a count of 0)
    float table[kTableEntries];  // one temperature per raw value
};

// Who holds a slot: a connection's socket or a record's address; 0 = free.
// The two kinds never collide (socket owners are odd, addresses even).
using SlotOwner = uintptr_t;
inline SlotOwner OwnerOfSocket(int socket) {
    return (static_cast<SlotOwner>(static_cast<uint32_t>(socket)) << 1) | 1u;
}
inline SlotOwner OwnerOfRecord(const void* record) {
    return reinterpret_cast<SlotOwner>(record);
}

}  // namespace irvex

// Outside the namespace: irvex.h names it in IRF_IR_CAM_DATA_T.
struct CamDataSlot {
    irvex::SlotOwner owner;   // 0 = free
    int32_t number;           // own index 0..31 while held, -1 when free
    uint16_t* receiveBuffer;  // raw frame as received, post-processed in place (filled only
                              // when a frame step runs or the image is too small)
    uint16_t* meanFrame;      // 3x3 mean of a frame, read by measurement
    uint32_t* sumBuffer;      // row sums while computing 3x3 means
    uint16_t* lastFrame;      // the last frame as received, before post-processing
    uint16_t rangeMask;       // bit k = ranges[k] holds a range
    irvex::RangeTable ranges[IRF_DYNAMIC_RANGE_COUNT];
};

namespace irvex {

// The lock that guards binding and releasing slots.
std::mutex& SlotLock();

// Takes the first free slot, cleared (owner still 0); nullptr when none.
CamDataSlot* ClaimSlot();
// Claims a slot for the owner and fills its range tables from the camera
// information; the slot number, or -1 (information older than 0x20, no free
// slot, owner 0).
int BindSlot(SlotOwner owner, const IRF_IR_CAM_INFO_T& info);
// Frees the first slot the owner holds; 1, or 0 when it holds none.
int ReleaseSlot(SlotOwner owner);
// The slot of number 0..31, nullptr otherwise.
CamDataSlot* SlotByNumber(int number);

// Fills range.table from its limits and step.
void BuildRangeTable(RangeTable& range);

// Range n of a slot; 0.0 / 0 when n is not 0..3 or its mask bit is clear.
float RangeRawToTemp(const CamDataSlot* slot, int n, uint16_t raw);
uint16_t RangeTempToRaw(const CamDataSlot* slot, int n, float temperature);
// The first index whose entry is above t, minus one; 0xFFFF when that index
// is 0 or 1 or no entry is above t.
uint16_t TableTempToRaw(const float* table, float temperature);

// The built-in tables (kTableEntries floats each).
const float* NormalTable();
const float* HighTable();
// Built-in lookups: out-of-range raw gives -31 / 131 (NORMAL), -11 / 661 (HIGH).
float NormalRawToTemp(uint16_t raw);
float HighRawToTemp(uint16_t raw);
// The first raw value from 2000 to 13999 whose entry is not below t; 14000 when none.
uint16_t NormalTempToRaw(float temperature);
uint16_t HighTempToRaw(float temperature);

// Emissivity model (Sakuma-Hattori, Planck form). The camera reports
// temperatures for emissivity 0.95.
// Object temperature from the camera's temperature tm.
float CorrectForEmissivity(float tm, float emissivity, float transmission, float reflected);
// The camera's temperature for an object temperature t (the inverse).
float ApplyEmissivity(float t, float emissivity, float transmission, float reflected);
// True for the neutral triple 0.95, 20.0, 1.0 (compared as x100 integers, single precision).
bool IsNeutralCorrection(float emissivity, float reflected, float transmission);

}  // namespace irvex
