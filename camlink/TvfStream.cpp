// TVF stream files: the file and data headers, frame records of every version,
// forward and backward reading, and playback bound to a camera-data slot.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "camlink/TvfFile.h"
#include "camlink/irvex.h"

// Writes and reads recordings as a run of records, each opened by a sync word, whose size follows
// from pixel count and version. Appending always goes to the end of the file, while reading goes
// through a byte offset that the caller keeps and hands to both directions. Because no record
// states its own size, count and version must match those used for writing. The DIDER functions
// add playback on top: opening fills a camera-data record from the data header, each read passes
// its frame on to that record, and closing releases both.
static_assert(std::endian::native == std::endian::little,
              "recording files are little-endian and written from memory");

namespace {

constexpr uint32_t kSyncWord = 0x499602D2;   // 1234567890
constexpr int64_t kStreamLimit = 629145600;  // 600 MiB
constexpr int16_t kVersion1FrameLimit = 9601;
constexpr int64_t kShortHeaderSize = 17;
constexpr int64_t kFileHeaderSize = sizeof(IRF_IR_FILE_HEADER_T);
constexpr int64_t kDataHeaderSize = sizeof(IRF_IR_DATA_HEADER_T);
constexpr int64_t kFirstFrameNoDataHeader = kFileHeaderSize;                      // 21
constexpr int64_t kFirstFrameWithDataHeader = kFileHeaderSize + kDataHeaderSize;  // 1022

// Width of the image that a pixel count belongs to.
int64_t RowWords(int64_t pixels) {
    if (pixels == 307200) {
        return 640;
    }
    if (pixels >= 76800 && pixels <= 77039) {
        return 320;
    }
    return 384;
}

// Words of pixel data a record carries after its header: the image, plus the
// telemetry row from version 32.
int64_t PixelWords(int64_t pixels, int32_t version) {
    // For 384 x 288 this is 110592 words before version 32 and 110592 + 384 = 110976 from it on.
    // Callers must size their pixel buffers to match.
    return version >= 32 ? pixels + RowWords(pixels) : pixels;
}

// Below version 20 a record is the sync word, the frame value and the pixels: 8 + 221184 = 221192
// bytes for 384 x 288. From 20 the header fills a whole image row, giving 2 x (384 + 110592) =
// 221952 bytes, and from 32 the telemetry row makes it 222720.
int64_t RecordSize(int64_t pixels, int32_t version) {
    if (version < 20) {
        return 8 + 2 * pixels;
    }
    return 2 * (RowWords(pixels) + PixelWords(pixels, version));
}

int64_t FirstRecord(bool hasDataHeader) {
    return hasDataHeader ? kFirstFrameWithDataHeader : kFirstFrameNoDataHeader;
}

bool WriteAll(FILE* f, const void* data, size_t size) {
    return size == 0 || fwrite(data, 1, size, f) == size;
}

bool ReadAll(FILE* f, void* data, size_t size) {
    return size == 0 || fread(data, 1, size, f) == size;
}

// Creates the file with its file header and, when given, its data header;
// the caller has checked the handle and the headers.
int16_t CreateWithHeaders(FILE** handle, const char* fileName,
                          const IRF_IR_FILE_HEADER_T* fileHeader,
                          const IRF_IR_DATA_HEADER_T* dataHeader) {
    *handle = nullptr;
    if (fileName == nullptr || *fileName == '\0') {
        return IRF_ERR_FILE_OPEN;
    }
    // Empties an existing file of that name.
    FILE* f = fopen(fileName, "wb");
    if (f == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    // The flush brings a write error out here, while the file can still be closed and the handle
    // kept null.
    if (!WriteAll(f, fileHeader, sizeof *fileHeader) ||
        (dataHeader != nullptr && !WriteAll(f, dataHeader, sizeof *dataHeader)) || fflush(f) != 0) {
        fclose(f);
        return IRF_ERR_FILE_WRITE;
    }
    *handle = f;
    return IRF_OK;
}

// Flushes first so that buffered records count towards the size. It leaves the position at the
// end, which AppendRecord relies on for its writes. Callers treat a result below zero as failure.
int64_t FileEnd(FILE* f) {
    if (fflush(f) != 0 || fseeko(f, 0, SEEK_END) != 0) {
        return IRF_ERR_HANDLE;
    }
    return ftello(f);
}

// Appends one record; the caller has checked the arguments. -16 when the file
// already holds more than the limit, -8 on a short write.
int16_t AppendRecord(FILE* f, const uint16_t* pixels, int32_t count, int32_t frameValue,
                     int32_t version) {
    const int64_t end = FileEnd(f);
    if (end < 0) {
        return IRF_ERR_FILE_WRITE;
    }
    // Tested before writing, so a file of exactly 629145600 bytes still takes one whole record and
    // ends beyond the limit.
    if (end > kStreamLimit) {
        return IRF_ERR_LIMIT;
    }
    const uint32_t head[2] = {kSyncWord, static_cast<uint32_t>(frameValue)};
    if (!WriteAll(f, head, sizeof head)) {
        return IRF_ERR_FILE_WRITE;
    }
    if (version >= 20) {
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        static const uint8_t kZeros[2 * 640] = {};
        // Sync word, frame value and time take 16 bytes and zeros fill the rest of the row: 768 -
        // 16 = 752 for width 384, 1264 for 640. The zero array must hold the widest row.
        const size_t filler = static_cast<size_t>(2 * RowWords(count) - 16);
        if (!WriteAll(f, &now, sizeof now) || !WriteAll(f, kZeros, filler)) {
            return IRF_ERR_FILE_WRITE;
        }
    }
    // From version 32 the telemetry row is taken from the caller's buffer, straight after the
    // image.
    const size_t words = static_cast<size_t>(PixelWords(count, version));
    if (!WriteAll(f, pixels, words * 2)) {
        return IRF_ERR_FILE_WRITE;
    }
    if (fflush(f) != 0) {
        return IRF_ERR_FILE_WRITE;
    }
    return IRF_OK;
}

// Reads the record at offset; moves offset past it. -4 short read, -14 wrong sync.
int16_t ReadRecordAt(FILE* f, uint16_t* pixels, int32_t count, int32_t version, int64_t* offset,
                     int32_t* frameValue, int64_t* time) {
    // Seeks from the start of the file each time, so it does not matter where an earlier read or
    // write left the position.
    if (*offset < 0 || fseeko(f, *offset, SEEK_SET) != 0) {
        return IRF_ERR_FILE_READ;
    }
    uint32_t head[2];
    if (!ReadAll(f, head, sizeof head)) {
        return IRF_ERR_FILE_READ;
    }
    // A wrong count or version often shows up here one read later, because it moved the offset to
    // a place where no record begins.
    if (head[0] != kSyncWord) {
        return IRF_ERR_FRAME_SYNC;
    }
    // Versions below 20 store no time, so the caller gets 0.
    int64_t stamp = 0;
    if (version >= 20) {
        if (!ReadAll(f, &stamp, sizeof stamp) ||
            fseeko(f, 2 * RowWords(count) - 16, SEEK_CUR) != 0) {
            return IRF_ERR_FILE_READ;
        }
    }
    if (!ReadAll(f, pixels, static_cast<size_t>(PixelWords(count, version)) * 2)) {
        return IRF_ERR_FILE_READ;
    }
    // Frame value, time and offset change only once the whole record is in. After a failure the
    // caller can retry from the same offset, though the pixels may be partly overwritten.
    if (frameValue != nullptr) {
        *frameValue = static_cast<int32_t>(head[1]);
    }
    if (time != nullptr) {
        *time = stamp;
    }
    *offset += RecordSize(count, version);
    return IRF_OK;
}

// Reads the record at the offset and leaves the offset on the next one. fileSize is the size the
// caller got on opening; records added after that are not seen until it is updated.
int16_t ReadForward(FILE* f, uint16_t* pixels, int32_t count, int64_t fileSize, int64_t* offset,
                    int32_t* frameValue, int64_t* time, int32_t wrap, int32_t version,
                    int64_t first) {
    if (pixels == nullptr || count <= 0) {
        return IRF_ERR_BUFFER;
    }
    if (f == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    if (offset == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    const int64_t record = RecordSize(count, version);
    // True when a whole record still fits between the offset and the end of the file.
    if (*offset <= fileSize - record) {
        const int16_t status = ReadRecordAt(f, pixels, count, version, offset, frameValue, time);
        if (status != IRF_OK) {
            return status;
        }
        // A record that ends exactly at the file's end falls through to the end handling. The last
        // frame therefore arrives together with IRF_ERR_END_OF_STREAM, or with IRF_OK and a
        // rewound offset when wrap is set.
        if (*offset != fileSize) {
            return IRF_OK;
        }
    }
    // A file without one whole record has nothing to wrap to.
    if (fileSize - record < first) {
        *offset = first;
        return IRF_ERR_END_OF_STREAM;
    }
    // The last whole record: a file cut off inside its last record (a power
    // failure while recording) ends one record earlier, on a record's start.
    *offset = first + ((fileSize - first) / record - 1) * record;
    if (wrap == 0) {
        return IRF_ERR_END_OF_STREAM;
    }
    *offset = first;
    return IRF_OK;
}

// Reads the record at the offset, then steps the offset one record back, so here too the offset
// names the record to be read next.
int16_t ReadBackward(FILE* f, uint16_t* pixels, int32_t count, int64_t* offset, int32_t* frameValue,
                     int64_t* time, int32_t version, int64_t first) {
    if (pixels == nullptr || count <= 0) {
        return IRF_ERR_BUFFER;
    }
    if (f == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    if (offset == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    const int64_t at = *offset;
    // ReadRecordAt moves its offset forward; a copy takes that move so that the step back starts
    // from the original place.
    int64_t after = at;
    const int16_t status = ReadRecordAt(f, pixels, count, version, &after, frameValue, time);
    if (status != IRF_OK) {
        return status;
    }
    const int64_t previous = at - RecordSize(count, version);
    // With first = 1022 and records of 221952 bytes, reading the third record at 444926 leaves
    // 222974 and returns IRF_OK. Reading the second leaves exactly 1022, which already counts as
    // the start, and reading the first stays there. Both of those return IRF_ERR_START_OF_STREAM
    // with a valid frame.
    if (previous > first) {
        *offset = previous;
        return IRF_OK;
    }
    *offset = first;
    return IRF_ERR_START_OF_STREAM;
}

// Pixel count of the sensor a recording was made with; 0 for an unknown one.
int32_t SensorPixels(const IRF_IR_CAM_DATA_T* record) {
    switch (record->camInfo.sensorCode) {
        case 0x20:
            return 384 * 288;
        case 0x21:
            return 640 * 480;
        default:
            // No positive count equals 0, so PlaybackCountFits turns away unknown sensors from
            // infoVersion 0x21 on.
            return 0;
    }
}

// Playback reads feed the mean frame; a count that is not the recording's own
// would have the mean read past the caller's buffer.
int16_t LoadPlaybackFrame(IRF_IR_CAM_DATA_T* record, uint16_t* pixels, int16_t status) {
    // The two stream-edge codes can come with a freshly read frame, so they are loaded like IRF_OK
    // and then passed on. A failed load replaces them.
    if (status != IRF_OK && status != IRF_ERR_END_OF_STREAM && status != IRF_ERR_START_OF_STREAM) {
        return status;
    }
    const int16_t loaded = LoadIRCamDataCG(record, pixels, 0);
    return loaded == IRF_OK ? status : loaded;
}

// Recordings with an infoVersion below 0x21 are accepted with any count.
bool PlaybackCountFits(const IRF_IR_CAM_DATA_T* record, int32_t count) {
    return record->camInfo.infoVersion < 0x21 || count == SensorPixels(record);
}

}  // namespace

namespace irvex {

bool IsTvfName(const char* name) {
    if (name == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    if (length < 4) {
        return false;
    }
    static const char kExtension[] = ".tvf";
    for (size_t i = 0; i < 4; ++i) {
        char c = name[length - 4 + i];
        // Lowers only A to Z by hand, so the result does not depend on the locale. The four
        // characters ".tvf" alone also pass.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kExtension[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace irvex

// Records then start at byte 21. The header's version should be 16 or less, since GetIRHeaders
// expects a data header behind any higher one.
int16_t SaveIRImage(FILE** handle, const char* fileName, const IRF_IR_FILE_HEADER_T* fileHeader) {
    if (handle == nullptr || fileHeader == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    return CreateWithHeaders(handle, fileName, fileHeader, nullptr);
}

// Records start at byte 1022. Give the header a version above 16, or GetIRHeaders will stop before
// the data header.
int16_t SaveIRHeader(FILE** handle, const char* fileName, const IRF_IR_FILE_HEADER_T* fileHeader,
                     const IRF_IR_DATA_HEADER_T* dataHeader) {
    if (handle == nullptr || fileHeader == nullptr || dataHeader == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    return CreateWithHeaders(handle, fileName, fileHeader, dataHeader);
}

int16_t DIDER_CreateTVF(FILE** handle, const char* fileName, const IRF_IR_FILE_HEADER_T* fileHeader,
                        const IRF_IR_DATA_HEADER_T* dataHeader) {
    return SaveIRHeader(handle, fileName, fileHeader, dataHeader);
}

int16_t LoadIRImage(FILE** handle, const char* fileName, int64_t* size) {
    if (handle == nullptr || size == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    *handle = nullptr;
    if (!irvex::IsTvfName(fileName)) {
        return IRF_ERR_FILE_OPEN;
    }
    FILE* f = fopen(fileName, "rb");
    if (f == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    // Measuring the size leaves the position at the end, hence the seek back to the start. The
    // caller needs this size for forward reading.
    const int64_t end = FileEnd(f);
    if (end < 0 || fseeko(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return IRF_ERR_FILE_OPEN;
    }
    *size = end;
    *handle = f;
    return IRF_OK;
}

// Sets the offset to 21 whatever the version says; GetIRHeaders is the one that looks for a data
// header.
int16_t GetIRHeader(FILE* handle, IRF_IR_FILE_HEADER_T* fileHeader, int64_t* offset) {
    if (handle == nullptr || fileHeader == nullptr || offset == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    if (fseeko(handle, 0, SEEK_SET) != 0 || !ReadAll(handle, fileHeader, sizeof *fileHeader)) {
        return IRF_ERR_BUFFER;
    }
    *offset = kFileHeaderSize;
    return IRF_OK;
}

int16_t GetIRHeaders(FILE* handle, IRF_IR_FILE_HEADER_T* fileHeader,
                     IRF_IR_DATA_HEADER_T* dataHeader, int64_t* firstFrame) {
    if (handle == nullptr || fileHeader == nullptr || dataHeader == nullptr ||
        firstFrame == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    if (fseeko(handle, 0, SEEK_SET) != 0 || !ReadAll(handle, fileHeader, sizeof *fileHeader)) {
        return IRF_ERR_BUFFER;
    }
    // Up to version 16 no data header follows. Only the first byte of head is cleared, so the
    // caller should zero the structure beforehand if it reads other fields, as DIDER_OpenTVF does.
    if (fileHeader->version <= 16) {
        dataHeader->head[0] = 0;
        *firstFrame = kFileHeaderSize;
        return IRF_OK;
    }
    if (!ReadAll(handle, dataHeader, sizeof *dataHeader)) {
        return IRF_ERR_BUFFER;
    }
    const uint8_t sensor = dataHeader->camInfo.sensorCode;
    const uint8_t info = dataHeader->camInfo.infoVersion;
    const bool knownSensor = sensor == 0 || sensor == 1 || sensor == 0x20 || sensor == 0x21;
    const bool knownInfo = info == 0x11 || info == 0x20 || info == 0x21;
    // One recognised value is enough to accept the 21-byte layout; only when both are unknown are
    // the headers read again.
    if (!knownSensor && !knownInfo) {
        // Older files carry a 17-byte file header in front of the data header.
        IRF_IR_FILE_HEADER_T shortHeader = {};
        // The shorter read leaves the last 4 bytes of the zeroed header at 0. The data header then
        // starts at 17 and the first frame at 17 + 1001 = 1018 instead of 1022.
        if (fseeko(handle, 0, SEEK_SET) != 0 || !ReadAll(handle, &shortHeader, kShortHeaderSize) ||
            !ReadAll(handle, dataHeader, sizeof *dataHeader)) {
            return IRF_ERR_BUFFER;
        }
        *fileHeader = shortHeader;
    }
    *firstFrame = ftello(handle);
    return IRF_OK;
}

int16_t DIDER_GetIRHeaders(FILE* handle, IRF_IR_FILE_HEADER_T* fileHeader,
                           IRF_IR_DATA_HEADER_T* dataHeader, int64_t* firstFrame) {
    return GetIRHeaders(handle, fileHeader, dataHeader, firstFrame);
}

int16_t SetIRImageToStream(FILE* handle, const uint16_t* pixels, int32_t count, int32_t frameValue,
                           int16_t* counter) {
    if (pixels == nullptr || count <= 0) {
        return IRF_ERR_BUFFER;
    }
    if (counter != nullptr && *counter >= kVersion1FrameLimit) {
        return IRF_ERR_LIMIT;
    }
    if (handle != nullptr) {
        // Checking the size here as well keeps a full file from raising the counter. A negative
        // size passes and is reported by AppendRecord.
        const int64_t end = FileEnd(handle);
        if (end > kStreamLimit) {
            return IRF_ERR_LIMIT;
        }
    }
    // Raised before the handle check and the write, so failed attempts count too; DIDER_Write
    // counts only records that were written.
    if (counter != nullptr) {
        ++*counter;
    }
    if (handle == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    // Version 1 records carry no time and no filler. A frame value of zero or less is stored as
    // 33.
    return AppendRecord(handle, pixels, count, frameValue <= 0 ? 33 : frameValue, 1);
}

// The counter sets no limit here; only the file size checked in AppendRecord does.
int16_t SetIRImageToStream_v2(FILE* handle, const uint16_t* pixels, int32_t count,
                              int32_t frameValue, int16_t* counter, int32_t version) {
    if (pixels == nullptr || count <= 0) {
        return IRF_ERR_BUFFER;
    }
    if (counter != nullptr) {
        ++*counter;
    }
    if (handle == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    return AppendRecord(handle, pixels, count, frameValue <= 0 ? 33 : frameValue, version);
}

int16_t DIDER_Write(FILE* handle, const uint16_t* pixels, int32_t count, int32_t frameValue,
                    int16_t* counter, int32_t version) {
    if (handle == nullptr || pixels == nullptr || counter == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    if (count <= 0) {
        return IRF_ERR_BUFFER;
    }
    const int16_t status =
        AppendRecord(handle, pixels, count, frameValue == 0 ? 33 : frameValue, version);
    if (status == IRF_OK) {
        ++*counter;
    }
    return status;
}

// For files without a data header: records of 8 + 2 x count bytes from byte 21.
int16_t GetIRImageFromStream(FILE* handle, uint16_t* pixels, int32_t count, int64_t fileSize,
                             int64_t* offset, int32_t* frameValue, int32_t wrap) {
    return ReadForward(handle, pixels, count, fileSize, offset, frameValue, nullptr, wrap, 1,
                       FirstRecord(false));
}

// Same version 1 records, but hasDataHeader moves the first one, and so the wrap target, to byte
// 1022.
int16_t GetIRImageFromStream_n(FILE* handle, uint16_t* pixels, int32_t count, int64_t fileSize,
                               int64_t* offset, int32_t* frameValue, int32_t wrap,
                               int32_t hasDataHeader) {
    return ReadForward(handle, pixels, count, fileSize, offset, frameValue, nullptr, wrap, 1,
                       FirstRecord(hasDataHeader != 0));
}

int16_t GetIRImageFromStream_v2(FILE* handle, uint16_t* pixels, int32_t count, int64_t fileSize,
                                int64_t* offset, int32_t* frameValue, int64_t* time, int32_t wrap,
                                int32_t version) {
    // The version decides both the record layout and, above 16, that a data header comes before
    // the records.
    return ReadForward(handle, pixels, count, fileSize, offset, frameValue, time, wrap, version,
                       FirstRecord(version > 16));
}

int16_t GetRevIRImageFromStream(FILE* handle, uint16_t* pixels, int32_t count, int64_t* offset,
                                int32_t* frameValue) {
    return ReadBackward(handle, pixels, count, offset, frameValue, nullptr, 1, FirstRecord(false));
}

int16_t GetRevIRImageFromStream_n(FILE* handle, uint16_t* pixels, int32_t count, int64_t* offset,
                                  int32_t* frameValue, int32_t hasDataHeader) {
    return ReadBackward(handle, pixels, count, offset, frameValue, nullptr, 1,
                        FirstRecord(hasDataHeader != 0));
}

// The version must be the one used for reading forward, or the step back misses the start of a
// record.
int16_t GetRevIRImageFromStream_v2(FILE* handle, uint16_t* pixels, int32_t count, int64_t* offset,
                                   int32_t* frameValue, int64_t* time, int32_t version) {
    return ReadBackward(handle, pixels, count, offset, frameValue, time, version,
                        FirstRecord(version > 16));
}

int16_t DIDER_ReadForward(FILE* handle, uint16_t* pixels, int32_t count, int64_t fileSize,
                          int64_t* offset, int32_t* frameValue, int64_t* time, int32_t wrap,
                          int32_t version, IRF_IR_CAM_DATA_T* record) {
    if (record == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    // Checked before the read, so a refused count moves neither the offset nor the caller's data.
    if (!PlaybackCountFits(record, count)) {
        return IRF_ERR_FILE_READ;
    }
    const int16_t status = GetIRImageFromStream_v2(handle, pixels, count, fileSize, offset,
                                                   frameValue, time, wrap, version);
    return LoadPlaybackFrame(record, pixels, status);
}

int16_t DIDER_ReadBackword(FILE* handle, uint16_t* pixels, int32_t count, int64_t* offset,
                           int32_t* frameValue, int64_t* time, int32_t version,
                           IRF_IR_CAM_DATA_T* record) {
    if (record == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    // The same count check as for forward playback; the frame then goes to the record in the same
    // way.
    if (!PlaybackCountFits(record, count)) {
        return IRF_ERR_FILE_READ;
    }
    const int16_t status =
        GetRevIRImageFromStream_v2(handle, pixels, count, offset, frameValue, time, version);
    return LoadPlaybackFrame(record, pixels, status);
}

// The file is opened first, then the headers are read, then the camera-data record is set up. Each
// step runs only if the one before succeeded.
int16_t DIDER_OpenTVF(FILE** handle, const char* fileName, IRF_IR_FILE_HEADER_T* fileHeader,
                      IRF_IR_CAM_DATA_T* record, int64_t* size, int64_t* firstFrame) {
    if (handle == nullptr || fileName == nullptr || fileHeader == nullptr || record == nullptr ||
        size == nullptr || firstFrame == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    int16_t status = LoadIRImage(handle, fileName, size);
    if (status != IRF_OK) {
        return status;
    }
    // Zeroed because GetIRHeaders fills almost nothing up to version 16; infoVersion then stays 0
    // and the file is refused as too old.
    IRF_IR_DATA_HEADER_T dataHeader = {};
    status = GetIRHeaders(*handle, fileHeader, &dataHeader, firstFrame);
    if (status == IRF_OK && dataHeader.camInfo.infoVersion < 0x20) {
        status = IRF_ERR_CAMERA_TOO_OLD;
    }
    if (status == IRF_OK) {
        // CreateIRCamDataCG is given nothing but the record, so camInfo must be in place before
        // the call.
        record->camInfo = dataHeader.camInfo;
        status = CreateIRCamDataCG(record);
    }
    // A failure at any later step closes the file and clears the handle, so the caller has nothing
    // to close. The size and headers may already have been written.
    if (status != IRF_OK) {
        fclose(*handle);
        *handle = nullptr;
    }
    return status;
}

int16_t DIDER_CloseTVF(FILE** handle, IRF_IR_CAM_DATA_T* record) {
    if (handle == nullptr || record == nullptr) {
        return IRF_ERR_ARGUMENT;
    }
    // Comes before the handle check, so the camera data is released even when the file is already
    // closed.
    if (record->camInfo.infoVersion >= 0x21) {
        CloseIRCamDataCG(record);
    }
    if (*handle == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    // After fclose the stream is gone even if it reports an error, so the handle is cleared either
    // way.
    const int closed = fclose(*handle);
    *handle = nullptr;
    return closed == 0 ? IRF_OK : IRF_ERR_FILE_CLOSE;
}

// Takes the handle by value, so the caller must drop its own copy afterwards, whatever the result.
int16_t CloseIRStream(FILE* handle) {
    if (handle == nullptr) {
        return IRF_ERR_FILE_OPEN;
    }
    return fclose(handle) == 0 ? IRF_OK : IRF_ERR_FILE_CLOSE;
}
