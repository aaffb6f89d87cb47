// TVF container files: a "TVF" header, then frames of a frame header and the
// pixels, with navigation by frame.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/stat.h>

#include "camlink/TvfFile.h"
#include "camlink/irvex.h"
#include "platform/os/clock.h"

namespace {

// Stores equally sized frames behind one header, so a frame's place follows from its index by
// multiplication. TVFFileOpen either creates a file and writes the header, or reads a header and
// checks it before handing out the handle. AppendNewFrame raises the count in the stored header
// and then adds the frame at the end. The caller's frame record carries the position between
// calls: its one-based frameNumber tells AppendNewFrame which number comes next and QueryFrame
// where to step from.
constexpr uint32_t kFrameNumberLimit = 9600;
constexpr int32_t kDefaultFrameRate = 30;
constexpr long kFrameCountOffset = offsetof(IRF_TVF_HEADER_T, frameCount);
constexpr int64_t kLargestSensorPixels = 640 * 480;

int64_t FramePixels(const IRF_TVF_HEADER_T& header) {
    return static_cast<int64_t>(header.width) * header.height;
}

int64_t FrameOffset(const IRF_TVF_HEADER_T& header, int64_t index) {
    return static_cast<int64_t>(sizeof(IRF_TVF_HEADER_T)) +
           index * (FramePixels(header) * 2 + static_cast<int64_t>(sizeof(IRF_TVF_FRAME_HEADER_T)));
}

// The pixels share one buffer with the frame header, so the caller must allocate room for both in
// one piece.
uint16_t* PixelsAfter(IRF_TVF_FRAME_HEADER_T* frame) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(frame) + sizeof *frame);
}

// Reads frame `index`; its stored pixel count must be the header's image size,
// so a damaged frame never sizes the read into the caller's record.
int16_t ReadFrame(FILE* f, const IRF_TVF_HEADER_T& header, int64_t index,
                  IRF_TVF_FRAME_HEADER_T* frame) {
    if (index < 0 || index >= static_cast<int64_t>(header.frameCount)) {
        return IRF_ERR_BUFFER;
    }
    // A count and an image size from a damaged header must not overflow the offset.
    const int64_t frameBytes =
        FramePixels(header) * 2 + static_cast<int64_t>(sizeof(IRF_TVF_FRAME_HEADER_T));
    // Dividing instead of multiplying tests the limit without overflowing: an index that passes
    // keeps index x frameBytes plus the file header within int64_t.
    if (index > (INT64_MAX - static_cast<int64_t>(sizeof(IRF_TVF_HEADER_T))) / frameBytes) {
        return IRF_ERR_BUFFER;
    }
    IRF_TVF_FRAME_HEADER_T stored;
    if (fseeko(f, FrameOffset(header, index), SEEK_SET) != 0 ||
        fread(&stored, sizeof stored, 1, f) != 1) {
        return IRF_ERR_BUFFER;
    }
    const int64_t pixels = FramePixels(header);
    if (stored.pixelCount != pixels) {
        return IRF_ERR_BUFFER;
    }
    if (pixels > 0 && fread(PixelsAfter(frame), 2, static_cast<size_t>(pixels), f) !=
                          static_cast<size_t>(pixels)) {
        return IRF_ERR_BUFFER;
    }
    // The frame header is copied last, so a failed read leaves the caller's frameNumber, and with
    // it the position, as it was. The pixels may already be partly overwritten.
    std::memcpy(frame, &stored, sizeof stored);
    return IRF_OK;
}

}  // namespace

// Mode 1 creates the file and any other value opens it for reading. The handle is cleared first,
// so it is null after each later failure.
int16_t TVFFileOpen(FILE** handle, const char* fileName, int32_t mode, IRF_TVF_HEADER_T* header) {
    if (handle == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    *handle = nullptr;
    if (header == nullptr) {
        return IRF_ERR_BUFFER;
    }
    if (mode == 1) {
        if (fileName == nullptr || *fileName == '\0') {
            return IRF_ERR_FILE_OPEN;
        }
        // An existing file of this name is emptied. The name's extension is checked only when
        // reading.
        FILE* f = fopen(fileName, "wb");
        if (f == nullptr) {
            return IRF_ERR_FILE_OPEN;
        }
        // The defaults, format fields and creation time go into the caller's own header, which
        // then matches the one on disk.
        if (header->frameRate <= 0) {
            header->frameRate = kDefaultFrameRate;
        }
        std::memcpy(header->magic, "TVF", 3);
        header->headerSize = 1024;
        header->formatVersion = 20;
        const pv::LocalTime now = pv::GetLocalTime();
        header->year = now.year;
        header->month = now.month;
        header->day = now.day;
        header->hour = now.hour;
        header->minute = now.minute;
        header->second = now.second;
        if (fwrite(header, sizeof *header, 1, f) != 1 || fflush(f) != 0) {
            fclose(f);
            return IRF_ERR_FILE_WRITE;
        }
        *handle = f;
        return IRF_OK;
    }
    if (!irvex::IsTvfName(fileName)) {
        return IRF_ERR_FILE_OPEN;
    }
    FILE* f = fopen(fileName, "rb");
    if (f == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    if (fread(header, sizeof *header, 1, f) != 1) {
        fclose(f);
        return IRF_ERR_BUFFER;
    }
    if (std::memcmp(header->magic, "TVF", 3) != 0) {
        fclose(f);
        return IRF_ERR_NOT_TVF;
    }
    // A damaged header must not size reads: an image larger than any sensor,
    // or frames the file is too short to hold one of.
    const int64_t frameBytes =
        FramePixels(*header) * 2 + static_cast<int64_t>(sizeof(IRF_TVF_FRAME_HEADER_T));
    struct stat st;
    const bool tooLarge = FramePixels(*header) > kLargestSensorPixels;
    // An empty recording passes without a size check. Otherwise there must be room for one frame;
    // missing later frames show up as short reads in ReadFrame.
    const bool tooShort =
        header->frameCount > 0 &&
        (fstat(fileno(f), &st) != 0 ||
         static_cast<int64_t>(st.st_size) < static_cast<int64_t>(sizeof *header) + frameBytes);
    if (tooLarge || tooShort) {
        fclose(f);
        return IRF_ERR_NOT_TVF;
    }
    *handle = f;
    return IRF_OK;
}

int16_t AppendNewFrame(FILE* handle, IRF_TVF_FRAME_HEADER_T* frame, uint16_t valid) {
    if (valid == 0 || frame == nullptr) {
        return IRF_ERR_BUFFER;
    }
    // Tested before the increment, so an incoming 9600 is still accepted and becomes frame 9601.
    if (frame->frameNumber > kFrameNumberLimit) {
        return IRF_ERR_LIMIT;
    }
    if (handle == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    frame->mark = 'X';
    frame->zero = 0;
    // Pass the number of the last frame, 0 for a new file; the record comes back holding the new
    // one.
    frame->frameNumber = frame->frameNumber + 1;
    frame->time = static_cast<int64_t>(std::time(nullptr));
    const uint32_t count = frame->frameNumber;
    // The count is overwritten in place and the position then returns to the end for the frame. A
    // stream opened in append mode would put the count at the end instead. If a later write fails,
    // the stored count already includes the new frame.
    if (fseeko(handle, kFrameCountOffset, SEEK_SET) != 0 || fwrite(&count, 4, 1, handle) != 1 ||
        fseeko(handle, 0, SEEK_END) != 0) {
        return IRF_ERR_FILE_WRITE;
    }
    if (fwrite(frame, sizeof *frame, 1, handle) != 1 || fflush(handle) != 0) {
        return IRF_ERR_FILE_WRITE;
    }
    // This must equal the header's width x height: ReadFrame rejects another count, and
    // FrameOffset would misplace the frames that follow.
    const size_t pixels = frame->pixelCount;
    if (pixels > 0 && fwrite(PixelsAfter(frame), 2, pixels, handle) != pixels) {
        return IRF_ERR_FILE_WRITE;
    }
    if (fflush(handle) != 0) {
        return IRF_ERR_FILE_WRITE;
    }
    return IRF_OK;
}

int16_t QueryFrame(FILE* handle, IRF_TVF_HEADER_T header, IRF_TVF_FRAME_HEADER_T* frame,
                   int32_t mode, int32_t wrap) {
    if (frame == nullptr) {
        return IRF_ERR_BUFFER;
    }
    if (handle == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    // The bound comes from the caller's copy of the header, so frames appended since that copy was
    // read are not reached.
    const int64_t count = header.frameCount;
    int64_t index;
    switch (mode) {
        case IRF_TVF_NEXT:
            if (frame->frameNumber < count) {
                // Numbers start at 1 and indexes at 0, so the current number is the next index:
                // after frame 3 (index 2) comes index 3.
                index = frame->frameNumber;
            } else if (wrap != 0) {
                frame->frameNumber = 0;
                index = 0;
            } else {
                return IRF_ERR_END_OF_STREAM;
            }
            break;
        case IRF_TVF_PREVIOUS:
            if (frame->frameNumber < 2) {
                return IRF_ERR_START_OF_STREAM;
            }
            // From frame 5 this gives index 3, which is frame 4.
            index = static_cast<int64_t>(frame->frameNumber) - 2;
            break;
        case IRF_TVF_FIRST:
            index = 0;
            break;
        default:
            // Every other mode means the last frame. With no frames the index is -1, which
            // ReadFrame refuses.
            index = count - 1;
            break;
    }
    return ReadFrame(handle, header, index, frame);
}
