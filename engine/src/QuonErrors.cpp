// Texts of results for the debugger output, and the registry's recorders as exported readers.
#include "QuonErrors.h"

#include <algorithm>
#include <cstdint>

#include "QnObjectRegistry.h"

namespace {
// Turns result codes into readable English through one sorted table, and hands out the last error
// and warning held by the object registry. A lookup settles zero and minus one first, then reduces
// the long to a 32-bit word and searches the table for exactly that word. The search is only right
// while the rows are in strictly rising order, so a compile-time check walks the table and stops
// the build otherwise. The table is constant, so lookups share no changing state.
struct ErrorText {
  // The whole 32-bit result word, held unsigned. The sortedness check and the search both compare
  // in unsigned order, so a new row is placed by its hexadecimal value: 0x8007000E, then
  // 0x88760005, then 0x89460002.
  uint32_t code;
  // Static text ending in a newline, ready for output. The lookup hands this very pointer to its
  // callers, so nobody frees it.
  const char *text;
};

// One text serves two rows, 0x8007000E and 0x8876017C, so an edit here changes both. Being an
// array at namespace scope it has static storage, which lets its address stand in a constexpr
// table and outlive the call that returns it.
constexpr char kOutOfMemory[] = "DirectDraw does not have enough memory to perform the operation.\n";

// Sorted by code; looked up by exact value.
constexpr ErrorText kTexts[] = {
    {0x80004001, "Action not supported.\n"},
    {0x80004005, "Generic failure.\n"},
    {0x8007000E, kOutOfMemory},
    {0x80070057, "One or more of the parameters passed to the function are incorrect.\n"},
    // DirectDraw.
    {0x88760005, "The object has already been initialised.\n"},
    {0x8876000A, "The surface cannot be attached to the surface asked for.\n"},
    {0x88760014, "The surface cannot be detached from the surface asked for.\n"},
    {0x88760028, "The support asked for is not available at the moment.\n"},
    {0x88760037, "An exception occurred while the operation was carried out.\n"},
    {0x8876005A, "The height of the rectangle is not a multiple of the required alignment.\n"},
    {0x8876005F, "The primary surface asked for does not match the primary surface that exists.\n"},
    {0x88760064, "One or more of the capability bits given are not valid.\n"},
    {0x8876006E, "The clip list given is not supported.\n"},
    {0x88760078, "DirectDraw does not support the requested mode.\n"},
    {0x88760082, "The DirectDraw object given is not valid.\n"},
    {0x88760091, "The pixel format given is not valid.\n"},
    {0x88760096, "The rectangle given is not valid.\n"},
    {0x887600A0, "The operation cannot be done while one or more surfaces are locked.\n"},
    {0x887600AA, "No 3D support is present.\n"},
    {0x887600B4, "The operation needs alpha hardware, which is not present or not available.\n"},
    {0x887600CD, "No clip list is available.\n"},
    {0x887600D2, "The operation needs colour conversion hardware, which is not present or not available.\n"},
    {0x887600D4, "A creation was asked for before the cooperative level was set.\n"},
    {0x887600D7, "The surface has no colour key.\n"},
    {0x887600DC, "The operation needs destination colour key hardware, which is not present or not available.\n"},
    {0x887600E1, "Operation requires the application to have exclusive mode but the application does not have exclusive mode.\n"},
    {0x887600E6, "Flipping visible surfaces is not supported.\n"},
    {0x887600F0, "No GDI is present.\n"},
    {0x887600FA, "The operation needs mirroring hardware, which is not present or not available.\n"},
    {0x887600FF, "The item asked for was not found.\n"},
    {0x88760104, "The operation needs overlay hardware, which is not present or not available.\n"},
    {0x88760118, "The operation needs raster operation hardware, which is not present or not available.\n"},
    {0x88760122, "The operation needs rotation hardware, which is not present or not available.\n"},
    {0x88760136, "The operation needs stretching hardware, which is not present or not available.\n"},
    {0x8876013C, "The operation needs a 4-bit palettised surface and the surface is not one.\n"},
    {0x8876013D, "The operation needs a 4-bit indexed palette and the surface does not have one.\n"},
    {0x88760140, "The operation needs an 8-bit colour surface and the surface is not one.\n"},
    {0x8876014A, "The operation needs texture hardware, which is not present or not available.\n"},
    {0x8876014F, "The operation needs vertical blank synchronisation, which the hardware does not offer.\n"},
    {0x88760154, "The operation needs z-buffer blitting hardware, which is not present or not available.\n"},
    {0x8876015E, "The hardware cannot order overlays by depth.\n"},
    {0x88760168, "The hardware the operation needs has already been taken.\n"},
    {0x8876017C, kOutOfMemory},
    {0x8876017E, "The hardware cannot clip overlays.\n"},
    {0x88760180, "Only one overlay colour key can be active at a time.\n"},
    {0x88760183, "The palette is locked by another thread and cannot be reached.\n"},
    {0x88760190, "The operation needs a source colour key and none was given.\n"},
    {0x8876019A, "The surface is already attached to that surface.\n"},
    {0x887601A4, "The surface already depends on that surface.\n"},
    {0x887601AE, "The surface is locked by another thread and cannot be reached.\n"},
    {0x887601B8, "No driver can give a pointer to the surface, so it cannot be reached.\n"},
    {0x887601C2, "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface object representing this surface should have Restore called on it.\n"},
    {0x887601CC, "The surface asked for is not attached.\n"},
    {0x887601D6, "The height asked for is too large.\n"},
    {0x887601E0, "The size asked for is too large, although its width and height each fit.\n"},
    {0x887601EA, "The width asked for is too large.\n"},
    {0x887601FE, "The four-character format asked for is not supported.\n"},
    {0x88760208, "The bit masks of the pixel format asked for are not supported.\n"},
    {0x88760219, "A vertical blank is in progress.\n"},
    {0x8876021C, "The previous blit to or from this surface has not finished yet.\n"},
    {0x88760230, "The rectangle is not aligned horizontally on the required boundary.\n"},
    {0x88760231, "The identifier given is not that of a DirectDraw driver.\n"},
    {0x88760232, "A DirectDraw object for this driver already exists in this process.\n"},
    {0x88760233, "A hardware-only DirectDraw object was asked for but the driver has no hardware.\n"},
    {0x88760234, "This process has already made a primary surface.\n"},
    {0x88760235, "Software emulation is not available.\n"},
    {0x88760236, "The region given to receive the clip list is too small.\n"},
    {0x88760237, "A clip list cannot be set on a clipper that follows a window.\n"},
    {0x88760238, "No clipper is attached to the surface.\n"},
    {0x88760239, "The operation needs a window and none has been given.\n"},
    {0x8876023A, "The window of the cooperative level has been subclassed, so its state cannot be restored.\n"},
    {0x8876023B, "The window of the cooperative level is already set and cannot change while surfaces or palettes exist.\n"},
    {0x8876023C, "No palette is attached to the surface.\n"},
    {0x8876023D, "The hardware does not support 16 or 256 colour palettes.\n"},
    {0x8876023E, "A fast blit cannot be clipped: the source surface has a clipper attached.\n"},
    {0x8876023F, "No blitting hardware is present.\n"},
    {0x88760240, "No raster operation hardware is present.\n"},
    {0x88760241, "The overlay is hidden, so its position cannot be read.\n"},
    {0x88760242, "The overlay has no destination yet, so its position cannot be read.\n"},
    {0x88760243, "The overlay's position is no longer valid for its destination.\n"},
    {0x88760244, "The surface is not an overlay surface.\n"},
    {0x88760245, "The cooperative level is already exclusive.\n"},
    {0x88760246, "The surface cannot be flipped.\n"},
    {0x88760247, "Primary, 3D and implicitly created surfaces cannot be duplicated.\n"},
    {0x88760248, "The surface was not locked, or not by this process, so it cannot be unlocked.\n"},
    {0x88760249, "No more device contexts can be created.\n"},
    {0x8876024A, "No device context was ever created for this surface.\n"},
    {0x8876024B, "The surface cannot be restored because it was made in another display mode.\n"},
    {0x8876024C, "The surface cannot be restored because it was created implicitly.\n"},
    {0x8876024D, "The surface is not palettised.\n"},
    // Direct3D Immediate Mode.
    {0x887602BC, "QNERR_BADMAJORVERSION\n"},
    {0x887602BD, "QNERR_BADMINORVERSION\n"},
    {0x887602C1, "INVALID_DEVICE\n"},
    {0x887602C2, "INITFAILED\n"},
    {0x887602C3, "DEVICEAGGREGATED\n"},
    {0x887602C6, "QNERR_EXECUTE_CREATE_FAILED\n"},
    {0x887602C7, "QNERR_EXECUTE_DESTROY_FAILED\n"},
    {0x887602C8, "QNERR_EXECUTE_LOCK_FAILED\n"},
    {0x887602C9, "QNERR_EXECUTE_UNLOCK_FAILED\n"},
    {0x887602CA, "QNERR_EXECUTE_LOCKED\n"},
    {0x887602CB, "QNERR_EXECUTE_NOT_LOCKED\n"},
    {0x887602CC, "QNERR_EXECUTE_FAILED\n"},
    {0x887602CD, "QNERR_EXECUTE_CLIPPED_FAILED\n"},
    {0x887602D0, "QNERR_TEXTURE_NO_SUPPORT\n"},
    {0x887602D1, "QNERR_TEXTURE_CREATE_FAILED\n"},
    {0x887602D2, "QNERR_TEXTURE_DESTROY_FAILED\n"},
    {0x887602D3, "QNERR_TEXTURE_LOCK_FAILED\n"},
    {0x887602D4, "QNERR_TEXTURE_UNLOCK_FAILED\n"},
    {0x887602D5, "QNERR_TEXTURE_LOAD_FAILED\n"},
    {0x887602D7, "QNERR_TEXTURELOCKED\n"},
    {0x887602D8, "QNERR_TEXTURE_NOT_LOCKED\n"},
    {0x887602DA, "QNERR_MATRIX_CREATE_FAILED\n"},
    {0x887602DB, "QNERR_MATRIX_DESTROY_FAILED\n"},
    {0x887602DC, "QNERR_MATRIX_SETDATA_FAILED\n"},
    {0x887602DE, "QNERR_SETVIEWPORTDATA_FAILED\n"},
    {0x887602DF, "INVALIDCURRENTVIEWPORT\n"},
    {0x887602E0, "QNERR_INVALIDPRIMITIVETYPE\n"},
    {0x887602E1, "INVALIDVERTEXTYPE\n"},
    {0x887602E2, "QNERR_TEXTURE_BADSIZE\n"},
    {0x887602E3, "INVALIDRAMPTEXTURE\n"},
    {0x887602E4, "QNERR_MATERIAL_CREATE_FAILED\n"},
    {0x887602E5, "QNERR_MATERIAL_DESTROY_FAILED\n"},
    {0x887602E6, "QNERR_MATERIAL_SETDATA_FAILED\n"},
    {0x887602E8, "INVALIDPALETTE\n"},
    {0x887602E9, "QNERR_ZBUFF_NEEDS_SYSTEMMEMORY\n"},
    {0x887602EA, "QNERR_ZBUFF_NEEDS_VIDEOMEMORY\n"},
    {0x887602EB, "QNERR_SURFACENOTINVIDMEM\n"},
    {0x887602EE, "QNERR_LIGHT_SET_FAILED\n"},
    {0x887602EF, "LIGHTHASVIEWPORT\n"},
    {0x887602F0, "LIGHTNOTINTHISVIEWPORT\n"},
    {0x88760302, "INBEGIN\n"},
    {0x88760303, "NOTINBEGIN\n"},
    {0x88760304, "NOVIEWPORTS\n"},
    {0x88760305, "QNERR_VIEWPORTDATANOTSET\n"},
    {0x88760306, "VIEWPORTHASNODEVICE\n"},
    {0x88760307, "NOCURRENTVIEWPORT\n"},
    // Direct3D Retained Mode.
    {0x8876030D, "D3DRMERR_BADOBJECT\n"},
    {0x8876030E, "D3DRMERR_BADTYPE\n"},
    {0x8876030F, "D3DRMERR_BADALLOC\n"},
    {0x88760310, "D3DRMERR_FACEUSED\n"},
    {0x88760311, "D3DRMERR_NOTFOUND\n"},
    {0x88760312, "D3DRMERR_NOTDONEYET\n"},
    {0x88760313, "The file was not found.\n"},
    {0x88760314, "D3DRMERR_BADFILE\n"},
    {0x88760315, "D3DRMERR_BADDEVICE\n"},
    {0x88760316, "D3DRMERR_BADVALUE\n"},
    {0x88760317, "D3DRMERR_BADMAJORVERSION\n"},
    {0x88760318, "D3DRMERR_BADMINORVERSION\n"},
    {0x88760319, "D3DRMERR_UNABLETOEXECUTE\n"},
    // The engine's own codes.
    {0x89460002, "This TextureProjector does not have a material associated to it.\n"},
    {0x89460003, "This TextureProjector Material does not have a Texture associated to it.\n"},
    {0x89460004, "No SceneManager found.\n"},
    {0x89460005, "No Device found.\n"},
    {0x89460006, "The Texture does not have a surface created.\n"},
    {0x89460007, "The file does not exist or there was a problem loading it.\n"},
    {0x89460008, "Can't find a CODEC to decompress the AVI.\n"},
    {0x89460009, "The Mesh has no vertices created.\n"},
    {0x8946000A, "The Mesh has no faces created.\n"},
    {0x8946000B, "Function is not yet implemented.\n"},
    {0x8946000C, "Rendered Mesh is not Visible (Out Of Frustum).\n"},
    {0x8946000D, "The Mesh does not have a Material associated.\n"},
    {0x8946000E, "The current Device does not have a Z-buffer.\n"},
    {0x8946000F, "The current Device does not have a back buffer.\n"},
    {0x89460010, "Sprite is not visible (Out Of Screen).\n"},
    {0x89460011, "Channel does not exist.\n"},
    {0x89460012, "A Callback with the same function and argument has already been assigned.\n"},
    {0x89460013, "The Sprite3D does not have a Material associated.\n"},
    {0x89460014, "There was a problem saving the file.\n"},
    {0x89460015, "The Moveable has no attached Mesh.\n"},
    {0x89460016, "No vertices created in this LineMesh.\n"},
    {0x89460017, "This LineMesh has no attached Material to it.\n"},
    {0x89460018, "This LineMesh has no lines.\n"},
    {0x89460019, "Too many lines in the LineMesh (Count Reached MAX:65535).\n"},
    {0x8946001A, "The callback was not found.\n"},
    {0x8946001B, "The rendering callback reported an error.\n"},
    {0x8946001C, "There's no channels defined for a Mesh.\n"},
    {0x8946001D, "The Object was already created.\n"},
    {0x8946001E, "This class cannot be copied through CreateCopy or CreateRecursiveCopy method.\n"},
    {0x8946001F, "Object was not found (it must be invalid).\n"},
    {0x89460020, "SceneManager was not found (it must be invalid).\n"},
    {0x89460021, "Object was not attached to scene.\n"},
    {0x89460022, "Object has no scene.\n"},
    {0x89460023, "Object was already attached to scene.\n"},
    {0x89460024, "Object is not suitable.\n"},
    {0x89460025, "Unexpected error.\n"},
    {0x89460026, "Object type is not used by the method.\n"},
    {0x89460027, "Object is in used (referenced elsewhere).\n"},
    {0x89460028, "The SceneManager is not used (has no Objects).\n"},
    {0x89460029, "The previous function return an error value.\n"},
    {0x8946002A, "Material not found.\n"},
    {0x8946002D, "Moveable not found.\n"},
};
// Counted from the array itself, so adding or removing a row needs no other edit. The value is a
// constant expression, which lets the compile-time check use it as its loop bound.
const size_t kTextCount = sizeof(kTexts) / sizeof(kTexts[0]);

// Compares neighbouring rows and fails at the first pair that does not rise. Equal codes fail too,
// because of the >=: with two rows for 0x88760005 the search would stop at the first and the
// second could never be returned.
constexpr bool TextsSorted() {
  // Starts at 1 because each step looks back at i - 1. A table of one row runs no step and counts
  // as sorted.
  for (size_t i = 1; i < kTextCount; ++i)
    if (kTexts[i - 1].code >= kTexts[i].code) return false;
  return true;
}
// A misplaced row, say 0x88760091 put after 0x88760096, stops the build here. Without this check
// the program would still compile, but the search could step past rows that are present and report
// their codes as unrecognised.
static_assert(TextsSorted(), "the result texts are looked up by binary search");
}  // namespace

// Every path returns static text and none returns null, so the caller can print the result without
// a test, may keep the pointer and must not free it. Nothing is recorded in the registry.
const char *QuonErrorToString(long result) {
  // Success has no row in the table. Left to the search, zero would land on the first row,
  // 0x80004001, fail to match and be reported as unrecognised, which is what happens to other
  // non-negative values such as 1.
  if (result == 0) return "";
  // Needs its own answer as well: as a 32-bit word it is 0xFFFFFFFF, which lies above the last
  // row, 0x8946002D, and would come out as unrecognised.
  if (result == -1) return "The previous call failed.\n";
  // Results are 32-bit words widened to long; anything outside that range is unknown.
  if (result >= INT32_MIN && result <= INT32_MAX) {
    // The range test makes the first cast exact; the second wraps a negative value modulo 2^32 to
    // match the table's unsigned codes. Generic failure arrives as -2147467259 and becomes
    // 0x80004005. Where long has 64 bits, the same hexadecimal digits passed as positive
    // 2147500037 exceed INT32_MAX and are not looked up, so callers must pass the sign-extended
    // value.
    uint32_t code = (uint32_t)(int32_t)result;
    const ErrorText *end = kTexts + kTextCount;
    // Finds the first row whose code is not below the one asked for, which need not be an equal
    // one. The lambda takes a row and a bare code, in that order, as lower_bound calls it, so no
    // dummy ErrorText has to be built.
    const ErrorText *it = std::lower_bound(
        kTexts, end, code, [](const ErrorText &e, uint32_t c) { return e.code < c; });
    // The test against end must come first: 0x8946002E lies above the last row and yields end,
    // which has no code to read. The equality test deals with gaps: 0x8946002B has no row, so the
    // search lands on 0x8946002D, and that neighbour's text must not be returned.
    if (it != end && it->code == code) return it->text;
  }
  // Reached by values outside the 32-bit range and by words without a row. This text ends in two
  // newlines where the table's texts end in one.
  return "Unrecognized error value.\n\n";
}

// Asks the registry instead of keeping a copy here, so there is no second value to hold in step
// with it. The result can be passed to QuonErrorToString for its text.
long QuonGetLastError() { return g_ObjectRegistry.GetLastError(); }

// Warnings have their own getter in the registry, apart from errors, so a caller interested in
// both has to ask twice.
long QuonGetLastWarning() { return g_ObjectRegistry.GetLastWarning(); }

