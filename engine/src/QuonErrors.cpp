// Texts of results for the debugger output, and the registry's recorders as exported readers.
#include "QuonErrors.h"

#include <algorithm>
#include <cstdint>

#include "QnObjectRegistry.h"

namespace {
struct ErrorText {
  uint32_t code;
  const char *text;
};

constexpr char kOutOfMemory[] = "DirectDraw does not have enough memory to perform the operation.\n";

// Sorted by code; looked up by exact value.
constexpr ErrorText kTexts[] = {
    {0x80004001, "Action not supported.\n"},
    {0x80004005, "Generic failure.\n"},
    {0x8007000E, kOutOfMemory},
    {0x80070057, "One or more of the parameters passed to the function are incorrect.\n"},
    // DirectDraw.
    {0x88760005, "This object is already initialized.\n"},
    {0x8876000A, "This surface can not be attached to the requested surface.\n"},
    {0x88760014, "This surface can not be detached from the requested surface.\n"},
    {0x88760028, "Support is currently not available.\n"},
    {0x88760037, "An exception was encountered while performing the requested operation.\n"},
    {0x8876005A, "Height of rectangle provided is not a multiple of reqd alignment.\n"},
    {0x8876005F, "Unable to match primary surface creation request with existing primary surface.\n"},
    {0x88760064, "One or more of the caps bits passed to the callback are incorrect.\n"},
    {0x8876006E, "DirectDraw does not support the provided cliplist.\n"},
    {0x88760078, "DirectDraw does not support the requested mode.\n"},
    {0x88760082, "DirectDraw received a pointer that was an invalid DIRECTDRAW object.\n"},
    {0x88760091, "The pixel format was invalid as specified.\n"},
    {0x88760096, "Rectangle provided was invalid.\n"},
    {0x887600A0, "Operation could not be carried out because one or more surfaces are locked.\n"},
    {0x887600AA, "There is no 3D present.\n"},
    {0x887600B4, "Operation could not be carried out because there is no alpha accleration hardware present or available.\n"},
    {0x887600CD, "No cliplist available.\n"},
    {0x887600D2, "Operation could not be carried out because there is no color conversion hardware present or available.\n"},
    {0x887600D4, "Create function called without DirectDraw object method SetCooperativeLevel being called.\n"},
    {0x887600D7, "Surface doesn't currently have a color key.\n"},
    {0x887600DC, "Operation could not be carried out because there is no hardware support of the destination color key.\n"},
    {0x887600E1, "Operation requires the application to have exclusive mode but the application does not have exclusive mode.\n"},
    {0x887600E6, "Flipping visible surfaces is not supported.\n"},
    {0x887600F0, "There is no GDI present.\n"},
    {0x887600FA, "Operation could not be carried out because there is no hardware present or available.\n"},
    {0x887600FF, "Requested item was not found.\n"},
    {0x88760104, "Operation could not be carried out because there is no overlay hardware present or available.\n"},
    {0x88760118, "Operation could not be carried out because there is no appropriate raster op hardware present or available.\n"},
    {0x88760122, "Operation could not be carried out because there is no rotation hardware present or available.\n"},
    {0x88760136, "Operation could not be carried out because there is no hardware support for stretching.\n"},
    {0x8876013C, "DirectDrawSurface is not in 4 bit color palette and the requested operation requires 4 bit color palette.\n"},
    {0x8876013D, "DirectDrawSurface is not in 4 bit color index palette and the requested operation requires 4 bit color index palette.\n"},
    {0x88760140, "DirectDraw Surface is not in 8 bit color mode and the requested operation requires 8 bit color.\n"},
    {0x8876014A, "Operation could not be carried out because there is no texture mapping hardware present or available.\n"},
    {0x8876014F, "Operation could not be carried out because there is no hardware support for vertical blank synchronized operations.\n"},
    {0x88760154, "Operation could not be carried out because there is no hardware support for zbuffer blitting.\n"},
    {0x8876015E, "Overlay surfaces could not be z layered based on their BltOrder because the hardware does not support z layering of overlays.\n"},
    {0x88760168, "The hardware needed for the requested operation has already been allocated.\n"},
    {0x8876017C, kOutOfMemory},
    {0x8876017E, "The hardware does not support clipped overlays.\n"},
    {0x88760180, "Can only have ony color key active at one time for overlays.\n"},
    {0x88760183, "Access to this palette is being refused because the palette is already locked by another thread.\n"},
    {0x88760190, "No src color key specified for this operation.\n"},
    {0x8876019A, "This surface is already attached to the surface it is being attached to.\n"},
    {0x887601A4, "This surface is already a dependency of the surface it is being made a dependency of.\n"},
    {0x887601AE, "Access to this surface is being refused because the surface is already locked by another thread.\n"},
    {0x887601B8, "Access to this surface is being refused because no driver exists which can supply a pointer to the surface.\n"},
    {0x887601C2, "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface object representing this surface should have Restore called on it.\n"},
    {0x887601CC, "The requested surface is not attached.\n"},
    {0x887601D6, "Height requested by DirectDraw is too large.\n"},
    {0x887601E0, "Size requested by DirectDraw is too large, but the individual height and width are OK.\n"},
    {0x887601EA, "Width requested by DirectDraw is too large.\n"},
    {0x887601FE, "FOURCC format requested is unsupported by DirectDraw.\n"},
    {0x88760208, "Bitmask in the pixel format requested is unsupported by DirectDraw.\n"},
    {0x88760219, "Vertical blank is in progress.\n"},
    {0x8876021C, "Informs DirectDraw that the previous Blt which is transfering information to or from this Surface is incomplete.\n"},
    {0x88760230, "Rectangle provided was not horizontally aligned on reqd. boundary.\n"},
    {0x88760231, "The GUID passed to DirectDrawCreate is not a valid DirectDraw driver identifier.\n"},
    {0x88760232, "A DirectDraw object representing this driver has already been created for this process.\n"},
    {0x88760233, "A hardware only DirectDraw object creation was attempted but the driver did not support any hardware.\n"},
    {0x88760234, "This process already has created a primary surface.\n"},
    {0x88760235, "Software emulation not available.\n"},
    {0x88760236, "Region passed to Clipper::GetClipList is too small.\n"},
    {0x88760237, "An attempt was made to set a cliplist for a clipper object that is already monitoring an hwnd.\n"},
    {0x88760238, "No clipper object attached to surface object.\n"},
    {0x88760239, "Clipper notification requires an HWND or no HWND has previously been set as the CooperativeLevel HWND.\n"},
    {0x8876023A, "HWND used by DirectDraw CooperativeLevel has been subclassed, this prevents DirectDraw from restoring state.\n"},
    {0x8876023B, "The CooperativeLevel HWND has already been set. It can not be reset while the process has surfaces or palettes created.\n"},
    {0x8876023C, "No palette object attached to this surface.\n"},
    {0x8876023D, "No hardware support for 16 or 256 color palettes.\n"},
    {0x8876023E, "If a clipper object is attached to the source surface passed into a BltFast call.\n"},
    {0x8876023F, "No blter.\n"},
    {0x88760240, "No DirectDraw ROP hardware.\n"},
    {0x88760241, "Returned when GetOverlayPosition is called on a hidden overlay.\n"},
    {0x88760242, "Returned when GetOverlayPosition is called on an overlay but UpdateOverlay has never been called on to establish a destination.\n"},
    {0x88760243, "Returned when the position of the overlay on the destination is no longer legal for that destination.\n"},
    {0x88760244, "Returned when an overlay member is called for a non-overlay surface.\n"},
    {0x88760245, "An attempt was made to set the cooperative level when it was already set to exclusive.\n"},
    {0x88760246, "An attempt has been made to flip a surface that is not flippable.\n"},
    {0x88760247, "Can't duplicate primary & 3D surfaces, or surfaces that are implicitly created.\n"},
    {0x88760248, "Surface was not locked. An attempt to unlock a surface that was not locked at all, or by this process, has been attempted.\n"},
    {0x88760249, "Windows can not create any more DCs.\n"},
    {0x8876024A, "No DC was ever created for this surface.\n"},
    {0x8876024B, "This surface can not be restored because it was created in a different mode.\n"},
    {0x8876024C, "This surface can not be restored because it is an implicitly created surface.\n"},
    {0x8876024D, "The surface being used is not a palette-based surface.\n"},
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
const size_t kTextCount = sizeof(kTexts) / sizeof(kTexts[0]);

constexpr bool TextsSorted() {
  for (size_t i = 1; i < kTextCount; ++i)
    if (kTexts[i - 1].code >= kTexts[i].code) return false;
  return true;
}
static_assert(TextsSorted(), "the result texts are looked up by binary search");
}  // namespace

const char *QuonErrorToString(long result) {
  if (result == 0) return "";
  if (result == -1) return "The previous call failed.\n";
  // Results are 32-bit words widened to long; anything outside that range is unknown.
  if (result >= INT32_MIN && result <= INT32_MAX) {
    uint32_t code = (uint32_t)(int32_t)result;
    const ErrorText *end = kTexts + kTextCount;
    const ErrorText *it = std::lower_bound(
        kTexts, end, code, [](const ErrorText &e, uint32_t c) { return e.code < c; });
    if (it != end && it->code == code) return it->text;
  }
  return "Unrecognized error value.\n\n";
}

long QuonGetLastError() { return g_ObjectRegistry.GetLastError(); }

long QuonGetLastWarning() { return g_ObjectRegistry.GetLastWarning(); }

