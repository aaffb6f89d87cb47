/* English texts and menus of the user interface. */
#include "extern/lindral/lindral.h"

#include <stddef.h>

/* Default visibility keeps the three functions visible to dlsym even if the library is built with
   hidden visibility. The tables below stay static, so callers reach them only through the pointers
   those functions return. */
#define LINDRAL_EXPORT __attribute__((visibility("default")))

/* One row of the text table. The id is stored beside the text instead of being the array index
   because the ids have gaps: 50001 is followed directly by 50005. */
typedef struct {
    uint32_t id;
    /* Points at a string literal, which lives as long as the library is loaded, so lindral_string
       can hand out the pointer without a copy. */
    const char* text;
} Entry;

/* Sorted by id. Texts that the program formats hold exactly its placeholders,
 * in its order; the others hold no conversion at all (a percent sign is
 * written as a word). */
static const Entry kStrings[] = {
    {50001, "Pyrovant"},
    {50005, "Do you want to exit the program?"},
    {50006, "Do you want to connect to this camera?"},
    {50007, "Refresh"},
    {50008, "Choose the output folder"},
    {50009, "OK"},
    {50010, "Cancel"},
    {50011, "Modify"},
    {50012, "Apply"},
    {50014, "Edit..."},
    {50015, "More Colors..."},
    {50016, "Thermal camera"},
    {50017, "Visible camera"},
    {50018, "Max"},
    {50019, "Min"},
    {50021, "Sunday"},
    {50022, "Monday"},
    {50023, "Tuesday"},
    {50024, "Wednesday"},
    {50025, "Thursday"},
    {50026, "Friday"},
    {50027, "Saturday"},
    {50030, "Isotherm Properties"},
    {50031, "Isotherm"},
    {50032, "Name"},
    {50033, "Color"},
    {50034, "Bounds as"},
    {50035, "Value"},
    {50036, "Level"},
    {50037, "Above"},
    {50038, "Below"},
    {50039, "The lower limit must be below the upper limit."},
    {50040, "yyyy / mm / dd"},
    {50041, "mm / dd / yyyy"},
    {50042, "dd / mm / yyyy"},
    {50043, "Waiting for the cameras..."},
    {50044, "The file does not exist."},
    {50045, "On"},
    {50046, "Off"},
    {50047, "Environment Settings"},
    {50048, "Setting"},
    {50049, "Value"},
    {50050, "General"},
    {50051, "Output folder"},
    {50052, "Folder in which snapshots and alarm pictures are saved."},
    {50053, "Face picture folder"},
    {50054, "Face pictures go into the FaceDetection folder inside the output folder."},
    {50055, "Alarm picture folder"},
    {50056, "Alarm pictures go into the Alarm folder inside the output folder."},
    {50057, "Temperature unit"},
    {50058, "Unit in which temperatures are shown."},
    {50059, "Celsius (°C)"},
    {50060, "Fahrenheit (°F)"},
    {50061, "Date format"},
    {50062, "Order of year, month and day in dates."},
    {50063, "Blackbody temperature"},
    {50065, "Save face pictures"},
    {50066, "Save pictures of every measured face, not only of alarms."},
    {50067, "Alarm"},
    {50068, "Threshold time (ms)"},
    {50069,
     "How long a face must stay in the alarm range before the alarm starts (100 to "
     "10000 ms)."},
    {50070, "Delay time (ms)"},
    {50071,
     "How long the alarm goes on after no face is in the alarm range any more (100 to "
     "10000 ms)."},
    {50072, "Interval time (ms)"},
    {50073, "Pause after an alarm in which no new alarm starts (100 to 10000 ms)."},
    {50084, "Alarm color"},
    {50086, "Sound"},
    {50088, "Sound file"},
    {50090, "Test play"},
    {50092, "Play"},
    {50093, "Stop"},
    {50094, "Digital Outputs"},
    {50095, "Digital output 1"},
    {50096, "Digital output 2"},
    {50097, "Output"},
    {50099, "Output type"},
    {50100, "Electrical type of the camera's output contact."},
    {50101, "Normally open"},
    {50102, "Normally closed"},
    {50103, "Output mode"},
    {50104, "How the camera drives the output when an alarm switches it."},
    {50105, "Mode 0"},
    {50106, "Mode 1"},
    {50107, "Mode 2"},
    {50108, "Mode 3"},
    {50109, "Mode 4"},
    {50110, "Mode 5"},
    {50111, "Mode 6"},
    {50112, "Duration"},
    {50113, "How long the camera keeps the output switched (0 to 99)."},
    {50114, "Storage"},
    {50115, "Alarm picture space (GB)"},
    {50116, "Disk space the alarm pictures may take, in GB."},
    {50117, "Face picture space (GB)"},
    {50118, "Disk space the face pictures may take, in GB."},
    {50119, "Auto delete"},
    {50120, "Delete the oldest day of pictures when a folder is 95 percent full."},
    {50121, "Temperature Presets"},
    {50122, "Presets"},
    {50123, "On"},
    {50124, "Show preset values"},
    {50125, "Selected presets"},
    {50126, "Pixel-Count Compensation"},
    {50127, "Pixel count"},
    {50128, "Offset"},
    {50129, "TC"},
    {50130, "Temperature Selection"},
    {50131, "TS"},
    {50132, "Every maximum temperature must be higher than its minimum."},
    {50137, "Zero offset (-20%s to 20%s)"},
    {50138, "Blackbody"},
    {50139, "Detected"},
    {50140, "Default area"},
    {50141, "Manual"},
    {50142, "Connection lost."},
    {50143, "Camera set-up failed."},
    {50144, "Connection failed."},
    {50145, "Detecting"},
    {50146, "Blackbody"},
    {50147, "Connection"},
    {50148, "Do you want to apply the changes?"},
    {50149, "Detect Again"},
    {50150, "Do you want to detect the blackbody again?"},
    {50151, "Functions"},
    {50152, "Photo"},
    {50153, "Alarm"},
    {50154, "Palette"},
    {50158, "Layout"},
    {50159, "Full Screen"},
    {50162, "Full View"},
    {50163, "Side by Side"},
    {50164, "Visible, Thermal Inset"},
    {50165, "Thermal, Visible Inset"},
    {50166, "Thermal Only"},
    {50167, "Visible Only"},
    {50169, "Disk Usage"},
    {50174, "The camera holds no matching points for the visible image."},
    {50175, "Reconnecting..."},
    {50176, "No image from the camera."},
    {50177, "Alarm pictures"},
    {50178, "Face pictures"},
    {50179, "Deleting..."},
    {50180, "History"},
    {50181, "Program started."},
    {50182, "Picture saved."},
    {50183, "Alarm tool on."},
    {50184, "Alarm tool off."},
    {50185, "Face detection is ready."},
    {50186, "Alarm: %.1f %s, %d face(s) in the alarm range."},
    {50187, "Enter a whole number from %d to %d."},
    {50188, "Alarm pictures fill %d%% of their space: deleting the oldest folder, %s."},
    {50189, "Face pictures fill %d%% of their space: deleting the oldest folder, %s."},
    {50190, "No visible camera is available."},
    {50191, "The visible camera %s cannot be used."},
    {50192, "Connecting to the thermal camera %s..."},
    {50193, "Connecting to the visible camera %s..."},
    {50194, "Connecting to the visible camera..."},
    {50195, "Thermal camera %s connected."},
    {50196, "Thermal camera %s: connection failed."},
    {50197, "Visible camera %s connected."},
    {50198, "Visible camera %s could not be started."},
    {50199, "Do you want to restart the face detection?"},
    {50200, "Face Reset"},
    {50201, "The zero offset must lie between -20 and 20."},
    {50202, "Privacy smoothing"},
    {50203, "Smooth the thermal image so that faces show no detail."},
    {50204, "Smoothing level"},
    {50205, "Strength of the smoothing (5 to 15)."},
    {50206, "Smoothing type"},
    {50207, "Automatic grows the smoothing while faces are seen; Fixed always uses the level."},
    {50208, "Automatic"},
    {50209, "Fixed"},
    {50210, "Preparing..."},
    {50211, "Monitor"},
    {50212, "Off"},
    {50215, "Yes, with a blackbody"},
    {50216, "No blackbody"},
    {50221, "Next"},
    {50223, "Start"},
    {50225, "Model Reset"},
    {50226, "Alarm temperature"},
    {50227, "Mirror"},
    {50228, "Show the image mirrored left to right."},
    {50229, "Flip"},
    {50230, "Show the image upside down."},
};

/* Works on real arrays only; for a pointer, sizeof would give the pointer's size and a wrong
   count. The result is a constant expression, so it can stand in the static initialisers below,
   and the cast matches the type of LindralMenu.count. */
#define COUNT(a) ((uint32_t)(sizeof(a) / sizeof((a)[0])))

/* Menu 100: the isotherm bar's context menu. */
static const LindralMenuItem kIsothermItems[] = {
    {40001, "Delete Isotherm", NULL},       {40002, "Isotherm Properties...", NULL},
    {40016, "Add Interval Isotherm", NULL}, {40017, "Add Above Isotherm", NULL},
    {40018, "Add Below Isotherm", NULL},
};
/* The count is taken from the array, so a row added to kIsothermItems is picked up here without
   another edit. The items must be defined first, because this initialiser takes their address and
   size. */
static const LindralMenu kIsothermPopup = {COUNT(kIsothermItems), kIsothermItems};
/* Menus here have two levels: a bar with one captioned entry, and the popup that entry opens.
   Command 0 with a popup set marks the entry as a submenu, so a caller finds the five commands at
   items[0].popup. */
static const LindralMenuItem kIsothermBar[] = {{0, "Isotherm", &kIsothermPopup}};

/* Menu 101: palettes 0 to 12, named as the image library draws them. */
static const LindralMenuItem kPaletteItems[] = {
    {40003, "White Hot", NULL}, {40004, "Iron", NULL},
    {40005, "Rainbow", NULL},   {40006, "Black Hot", NULL},
    {40007, "Hot Metal", NULL}, {40008, "Arctic", NULL},
    {40009, "Lava", NULL},      {40010, "Rainbow High Contrast", NULL},
    {40011, "Fusion", NULL},    {40012, "Amber", NULL},
    {40013, "Sepia", NULL},     {40014, "Green", NULL},
    {40015, "Cool Warm", NULL},
};
/* The rows run in step with their command ids: palette 0 is 40003 and palette 12 is 40015, so the
   command less 40003 gives the palette number. Inserting or moving a row without renumbering would
   break that relation. */
static const LindralMenu kPalettePopup = {COUNT(kPaletteItems), kPaletteItems};
static const LindralMenuItem kPaletteBar[] = {{0, "Palette", &kPalettePopup}};

/* Menu 102: loaded by the main window and never shown; an empty popup. */
static const LindralMenu kEmptyPopup = {0, NULL};
/* The entry still needs a popup that is not NULL, or with command 0 it would be neither a command
   nor a submenu. A count of 0 keeps a loop over the popup's entries from touching its NULL items
   pointer. */
static const LindralMenuItem kUnusedBar[] = {{0, "Main", &kEmptyPopup}};

/* Menu 103: display layouts 3, 4, 5, 7, 6. */
static const LindralMenuItem kLayoutItems[] = {
    {40019, "Side by Side", NULL},           {40020, "Thermal, Visible Inset", NULL},
    {40021, "Visible, Thermal Inset", NULL}, {40022, "Visible Only", NULL},
    {40023, "Thermal Only", NULL},
};
/* The command ids rise by one, but the layouts they stand for do not: 40021 is layout 5, 40022 is
   layout 7 and 40023 is layout 6. Adding a fixed offset to the command would therefore swap the
   last two. */
static const LindralMenu kLayoutPopup = {COUNT(kLayoutItems), kLayoutItems};
static const LindralMenuItem kLayoutBar[] = {{0, "Layout", &kLayoutPopup}};

/* Pairs each menu id with its bar, not with the popup below it. The rows may stand in any order,
   since lindral_menu scans them one by one. */
static const struct {
    uint32_t id;
    /* Held by value, so lindral_menu can return the address of this member, which stays the same
       from call to call. */
    LindralMenu menu;
} kMenus[] = {
    {100, {COUNT(kIsothermBar), kIsothermBar}},
    {101, {COUNT(kPaletteBar), kPaletteBar}},
    {102, {COUNT(kUnusedBar), kUnusedBar}},
    {103, {COUNT(kLayoutBar), kLayoutBar}},
};

/* The number is compiled into the library, while a caller has its own copy from the header it was
   built with. Comparing the two before any other call shows whether both sides agree on the menu
   structures. */
LINDRAL_EXPORT uint32_t lindral_interface_version(void) {
    return LINDRAL_INTERFACE_VERSION;
}

/* Binary search over kStrings, so the table must stay sorted by id: a row out of place can make
   its own text or others impossible to find. With a table of this size, at most eight rows are
   examined. */
LINDRAL_EXPORT const char* lindral_string(uint32_t id) {
    /* The candidates are the rows from lo up to but not including hi, which is why hi starts at
       the row count and not at the last index. */
    uint32_t lo = 0, hi = COUNT(kStrings);
    while (lo < hi) {
        /* Halving the distance avoids the overflow that lo + hi could have in general. The result
           is always below hi, so the index stays inside the table. */
        uint32_t mid = lo + (hi - lo) / 2;
        if (kStrings[mid].id == id)
            return kStrings[mid].text;
        /* Both branches drop row mid, so the range shrinks on each pass and the loop ends. For id
           50002, which has no row, lo and hi meet at row 1, between 50001 and 50005. */
        if (kStrings[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    /* Reached for ids in a gap, such as 50013, as well as for ids before the first row or after
       the last. */
    return NULL;
}

/* A plain scan is enough for four rows. Id 101, for example, yields a bar with a count of 1, whose
   single entry leads to the popup with the thirteen palettes. */
LINDRAL_EXPORT const LindralMenu* lindral_menu(uint32_t id) {
    for (uint32_t i = 0; i < COUNT(kMenus); ++i)
        if (kMenus[i].id == id)
            return &kMenus[i].menu;
    return NULL;
}
