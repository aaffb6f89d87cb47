/* glomkit: labels the connected regions of a 0/255 byte image.
 *
 * A handle keeps its set-up block, search rectangle and size filter from call
 * to call, and the regions of its last run. Regions are 8-connected (a pixel
 * touches its eight neighbours). Pixels above the set-up threshold belong to
 * regions; only pixels inside the search rectangle are looked at.
 *
 * Threads: the handle table is locked, so handles may be allocated and freed on
 * any thread; one handle is used by one thread at a time.
 */
#ifndef GLOMKIT_H
#define GLOMKIT_H

#include <stdint.h>

#if defined(GLOMKIT_BUILD)
#define GLK_API __attribute__((visibility("default")))
#else
#define GLK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. GLK_Run returns the region count instead of GLK_OK. */
#define GLK_OK 0
#define GLK_ERR_HANDLE -1   /* unknown or freed handle */
#define GLK_ERR_ARG -2      /* missing pointer or argument out of range */
#define GLK_ERR_NOT_SET -3  /* GLK_Set was not called on this handle */
#define GLK_ERR_SETTINGS -4 /* the set-up block is inconsistent */
#define GLK_ERR_INDEX -5    /* no region with that index or label */
#define GLK_ERR_MEMORY -6   /* out of memory */

/* Sort orders of GLK_SortByArea and GLK_SortByCx. */
#define GLK_ORDER_DESCENDING 0
#define GLK_ORDER_ASCENDING 1

typedef uint32_t GLK_HANDLE; /* 0 is never a valid handle */

/* A rectangle of pixels; right and bottom are the last column and row (inclusive). */
typedef struct GLK_RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} GLK_RECT;

typedef struct GLK_POINT {
    int32_t x;
    int32_t y;
} GLK_POINT;

/* A horizontal run of a region's pixels: row y, columns x0..x1 (inclusive). */
typedef struct GLK_RUN {
    int32_t y;
    int32_t x0;
    int32_t x1;
} GLK_RUN;

/* Set-up block of GLK_Set (56 bytes). */
typedef struct GLK_SETTINGS {
    int32_t width;     /* image width in pixels */
    int32_t height;    /* image height in pixels */
    int32_t channels;  /* bytes per pixel: 1 */
    int32_t version;   /* layout of this block: 1 */
    int32_t minSize;   /* regions of fewer pixels are dropped */
    GLK_RECT rect;     /* search rectangle, clipped to the image */
    int32_t threshold; /* pixels above it belong to regions: 0..254, usually 128 */
    GLK_RECT rectCopy; /* the search rectangle again; must equal rect */
} GLK_SETTINGS;

/* One region of the last run (48 bytes). */
typedef struct GLK_BLOB_INFO {
    int32_t label; /* 1-based, in the order the regions' first pixels are met row by row */
    int32_t count; /* pixels */
    float cx;      /* centre of its pixels */
    float cy;
    int32_t firstX; /* its first pixel, row by row */
    int32_t firstY;
    int32_t runs; /* row runs it is made of */
    int32_t reserved;
    GLK_RECT rect; /* bounding rectangle, right and bottom inclusive */
} GLK_BLOB_INFO;

/* Creates a handle; *handle is 0 on failure. */
GLK_API int32_t GLK_Alloc(GLK_HANDLE* handle);
/* Releases a handle and everything it holds. */
GLK_API int32_t GLK_Free(GLK_HANDLE handle);
/* Forgets the regions of the last run; the set-up, rectangle and filter stay. */
GLK_API int32_t GLK_Reset(GLK_HANDLE handle);
/* Sets image size, threshold, minimum size and search rectangle. */
GLK_API int32_t GLK_Set(GLK_HANDLE handle, const GLK_SETTINGS* settings);
/* Replaces the search rectangle (clipped to the image; may end up empty). */
GLK_API int32_t GLK_SetRect(GLK_HANDLE handle, const GLK_RECT* rect);
/* Replaces the minimum region size (0 keeps every region). */
GLK_API int32_t GLK_SetSizeFilter(GLK_HANDLE handle, int32_t minSize);
/* Labels `image` (width x height bytes as set up, rows `stride` bytes apart,
 * 0 = width) and returns the number of regions kept, or a negative status. */
GLK_API int32_t GLK_Run(GLK_HANDLE handle, const uint8_t* image, int32_t stride);
/* Copies region `index` (1..count of the last run) into *info. */
GLK_API int32_t GLK_Get(GLK_HANDLE handle, int32_t index, GLK_BLOB_INFO* info);
/* Writes up to `capacity` pixel coordinates of region `label` into `points`, row
 * by row; returns how many were written, or a negative status. */
GLK_API int32_t GLK_GetPoint(GLK_HANDLE handle, int32_t label, GLK_POINT* points, int32_t capacity);
/* The same pixels as runs: up to `capacity` runs of region `label` in the order
 * GLK_GetPoint lists their pixels; returns how many were written (or, with
 * `runs` NULL, how many there are), or a negative status. */
GLK_API int32_t GLK_GetRuns(GLK_HANDLE handle, int32_t label, GLK_RUN* runs, int32_t capacity);
/* Sort records first..last (inclusive) by pixel count or centre x; equal keys keep
 * their order. */
GLK_API int32_t GLK_SortByArea(GLK_BLOB_INFO* records, int32_t first, int32_t last, int32_t order);
GLK_API int32_t GLK_SortByCx(GLK_BLOB_INFO* records, int32_t first, int32_t last, int32_t order);

#ifdef __cplusplus
}
#endif

#endif /* GLOMKIT_H */
