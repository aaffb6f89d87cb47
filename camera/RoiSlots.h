// The twenty region-of-interest slots as the camera manager uses them. The
// region-of-interest manager of the view layer owns the slots and implements
// this; the camera manager's connect sequence and processing thread call it
// while the UI thread draws and edits the slots, so every call and every use
// of a slot it returns happens while GetLock() is held (a recursive lock).
#pragma once

#include <cstdint>
#include <string>

class ILock;
struct STRUCT_ROI_ITEM;

constexpr int kRoiSlotCount = 20;
constexpr int kFrameRoiSlot = 0;  // the whole image
constexpr int kRoiKindFrame = 0;  // AddRoi kind of the whole-image ROI

class IRoiSlots {
public:
    virtual ~IRoiSlots() = default;

    virtual ILock* GetLock() = 0;
    // Kind 0 makes slot 0 the whole-image ROI with these image corners and
    // sends it to the camera; the slot number, or -1 after a failed send (the
    // slot is then reset).
    virtual int AddRoi(int kind, const std::string& name, uint32_t colour, int slot, int left,
                       int top, int right, int bottom) = 0;
    // Slot 0..19, null for any other number.
    virtual STRUCT_ROI_ITEM* FindSlot(int slot) = 0;
    // Rectangle geometry of the slot from image corners (normalised).
    virtual void SetRoiRect(int slot, int left, int top, int right, int bottom) = 0;
    // Back to an unused slot, keeping its index.
    virtual void ResetROI(int slot) = 0;
};
