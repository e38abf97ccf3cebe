// Click zones, their manager and the callback objects.
#include "rkZone2D.h"

#include <cstdlib>
#include <new>

#include "rkCursor.h"
#include "rkList.h"

namespace {

// Tracks the mouse over rectangular zones and runs callbacks for idling, entering, hovering,
// leaving and clicking. The manager's Update drives it: timeouts and idle callbacks come first,
// then the button's own function, then the hit test that decides between hover, enter and leave. A
// click is only noted in one Update and run by the next. Callbacks and cursors are held by
// reference through Replace. Besides the list of active zones, the manager chains the zones built
// with it through m_FirstMember, so that whichever side dies first can detach from the other.
const char *OrDefault(const char *name, const char *fallback) {
  return (name == nullptr || name[0] == '\0') ? fallback : name;
}

template <typename T>
T *ZeroedArray(uint32_t count) {
  // A count of 0 still asks for one element, because calloc may return null for size 0 and null
  // has to mean lack of memory here.
  return static_cast<T *>(std::calloc(count != 0 ? count : 1, sizeof(T)));
}

// Puts object into *slot with one reference, releasing what the slot held.
template <typename T>
void Replace(T **slot, T *object) {
  if (*slot == object) return;
  // The new object is held and stored before the old one is released, so a destructor run by that
  // release already sees the new value in the slot.
  if (object != nullptr) object->Hold();
  T *old = *slot;
  *slot = object;
  if (old != nullptr) old->Release();
}

template <typename T>
void ReleaseAll(T **array, uint32_t count) {
  if (array == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (array[i] != nullptr) array[i]->Release();
    array[i] = nullptr;
  }
}

// A design-space coordinate on the screen, truncated toward zero and kept in range.
int32_t Scaled(int32_t value, float scale) {
  // Computed in double, because converting an out-of-range value to int32_t is undefined. 101 at
  // scale 0.5 gives 50.5 and so 50; -3 gives -1.5 and so -1.
  double product = double(value) * double(scale);
  if (!(product > -2147483648.0)) return INT32_MIN;  // also NaN
  if (product >= 2147483647.0) return INT32_MAX;
  return int32_t(product);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

rkZone2DFunc::rkZone2DFunc(const char *name) : rkContainer(OrDefault(name, "ZONE2DFUNC")) {}

rkZone2DFunc::~rkZone2DFunc() {}

rkZone2DTimeoutFunc::rkZone2DTimeoutFunc(const char *name, uint32_t timeOut)
    : rkZone2DFunc(OrDefault(name, "ZONE2DTIMEOUTFUNC")),
      m_Done(0),
      m_StartTime(rkTime()),
      m_TimeOut(timeOut) {}

rkZone2DTimeoutFunc::~rkZone2DTimeoutFunc() {}

int32_t rkZone2DTimeoutFunc::Execute(rkZone2D *, void *) {
  // In this base version one run marks the timeout as done, and RunTimeOuts then passes over it.
  // An override that leaves m_Done at 0 is run again after each further interval.
  m_Done = 1;
  return 0;
}

int32_t rkZone2DTimeoutFunc::IsDone() { return m_Done; }

// ---------------------------------------------------------------------------------------------

rkZone2D::rkZone2D(const char *name, rkZone2DManager *manager, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1, uint32_t userDataSize, void *userData)
    : rkContainer(OrDefault(name, "ZONE2D")),
      m_Left(x0 < x1 ? x0 : x1),
      m_Top(y0 < y1 ? y0 : y1),
      m_Right(x0 < x1 ? x1 : x0),
      m_Bottom(y0 < y1 ? y1 : y0),
      m_Pressed(0),
      m_ExitOnClick(nullptr),
      m_Result(0),
      m_Manager(manager),
      m_UserDataSize(0),
      m_UserDataOwned(0),
      m_UserData(nullptr),
      m_UserWords(),
      m_Cursors(nullptr),
      m_IdleFunc(nullptr),
      m_EnterFunc(nullptr),
      m_LeaveFunc(nullptr),
      m_HoverFunc(nullptr),
      m_ClickFuncs(nullptr),
      m_ExtraFuncs(nullptr),
      m_ButtonWordsA(nullptr),
      m_ButtonWordsB(nullptr),
      m_ButtonCount(manager != nullptr ? manager->m_ButtonCount : 0),
      m_CursorStateCount(manager != nullptr ? manager->m_CursorStateCount : 0),
      m_PrevMember(nullptr),
      m_NextMember(nullptr) {
  // The zone joins the front of the manager's member chain even if it is never put in the zone
  // list. The chain holds no reference; the destructor takes the zone out again.
  if (manager != nullptr) {
    m_NextMember = manager->m_FirstMember;
    if (m_NextMember != nullptr) m_NextMember->m_PrevMember = this;
    manager->m_FirstMember = this;
  }
  m_Cursors = ZeroedArray<rkCursor *>(m_CursorStateCount);
  m_ExitOnClick = ZeroedArray<int32_t>(m_ButtonCount);
  m_ClickFuncs = ZeroedArray<rkZone2DFunc *>(m_ButtonCount);
  m_ExtraFuncs = ZeroedArray<rkZone2DFunc *>(m_ButtonCount);
  m_ButtonWordsA = ZeroedArray<uint16_t>(m_ButtonCount);
  m_ButtonWordsB = ZeroedArray<uint16_t>(m_ButtonCount);
  // An array that could not be had counts as empty, so no entry of it is ever reached.
  if (m_ExitOnClick == nullptr || m_ClickFuncs == nullptr || m_ExtraFuncs == nullptr ||
      m_ButtonWordsA == nullptr || m_ButtonWordsB == nullptr)
    m_ButtonCount = 0;
  if (m_Cursors == nullptr) m_CursorStateCount = 0;

  // A buffer from the caller is only borrowed. A size without a buffer gets zeroed memory that the
  // zone frees itself, and with size 0 the pointer is ignored.
  if (userDataSize != 0 && userData != nullptr) {
    m_UserData = userData;
    m_UserDataSize = userDataSize;
  } else if (userDataSize != 0) {
    m_UserData = std::calloc(1, userDataSize);
    m_UserDataOwned = m_UserData != nullptr ? 1 : 0;
  }
}

rkZone2D::~rkZone2D() {
  // The manager clears m_Manager when it dies first. The neighbour pointers may be stale by then,
  // so they are followed only while the manager is set.
  if (m_Manager != nullptr) {
    m_Manager->ForgetZone(this);
    if (m_PrevMember != nullptr) m_PrevMember->m_NextMember = m_NextMember;
    else m_Manager->m_FirstMember = m_NextMember;
    if (m_NextMember != nullptr) m_NextMember->m_PrevMember = m_PrevMember;
  }
  rkZone2DFunc **singles[] = {&m_IdleFunc, &m_EnterFunc, &m_LeaveFunc, &m_HoverFunc};
  for (rkZone2DFunc **slot : singles) Replace<rkZone2DFunc>(slot, nullptr);
  ReleaseAll(m_ClickFuncs, m_ButtonCount);
  ReleaseAll(m_ExtraFuncs, m_ButtonCount);
  ReleaseAll(m_Cursors, m_CursorStateCount);
  std::free(m_Cursors);
  std::free(m_ExitOnClick);
  std::free(m_ClickFuncs);
  std::free(m_ExtraFuncs);
  std::free(m_ButtonWordsA);
  std::free(m_ButtonWordsB);
  if (m_UserDataOwned) std::free(m_UserData);
}

void rkZone2D::SetExitOnClick(int32_t button, int32_t flag) {
  // Buttons count from 1 and the arrays from 0. A button outside the range is ignored here and
  // reads as 0 or null in the getters.
  if (ButtonInRange(button)) m_ExitOnClick[button - 1] = flag;
}

int32_t rkZone2D::GetExitOnClick(int32_t button) const {
  return ButtonInRange(button) ? m_ExitOnClick[button - 1] : 0;
}

void rkZone2D::SetIdleFunc(rkZone2DFunc *func) { Replace(&m_IdleFunc, func); }
void rkZone2D::SetEnterFunc(rkZone2DFunc *func) { Replace(&m_EnterFunc, func); }
void rkZone2D::SetLeaveFunc(rkZone2DFunc *func) { Replace(&m_LeaveFunc, func); }
void rkZone2D::SetHoverFunc(rkZone2DFunc *func) { Replace(&m_HoverFunc, func); }

void rkZone2D::SetClickFunc(int32_t button, rkZone2DFunc *func) {
  if (ButtonInRange(button)) Replace(&m_ClickFuncs[button - 1], func);
}

void rkZone2D::SetExtraFunc(int32_t button, rkZone2DFunc *func) {
  if (ButtonInRange(button)) Replace(&m_ExtraFuncs[button - 1], func);
}

void rkZone2D::SetCursor(int32_t state, rkCursor *cursor) {
  if (state >= 0 && uint32_t(state) < m_CursorStateCount) Replace(&m_Cursors[state], cursor);
}

rkZone2DFunc *rkZone2D::GetClickFunc(int32_t button) const {
  return ButtonInRange(button) ? m_ClickFuncs[button - 1] : nullptr;
}

rkCursor *rkZone2D::GetCursor(int32_t state) const {
  return (state >= 0 && uint32_t(state) < m_CursorStateCount) ? m_Cursors[state] : nullptr;
}

// A zone without a click function still reacts if the button is set to exit, since the click then
// ends the manager's run through m_Done.
bool rkZone2D::ReactsTo(int32_t button) const {
  return GetClickFunc(button) != nullptr || GetExitOnClick(button) != 0;
}

// ---------------------------------------------------------------------------------------------

rkZone2DManager::rkZone2DManager(const char *name, rkCursor *defaultCursor,
                                 uint32_t buttonCount, uint32_t cursorStateCount)
    : rkContainer(OrDefault(name, "ZONE2DMANAGER")),
      m_Zones(new (std::nothrow) rkList()),
      m_CurrentZone(nullptr),
      m_PreviousZone(nullptr),
      m_Functions(ZeroedArray<rkZone2DFunc *>(buttonCount)),
      m_ButtonObjects(ZeroedArray<rkContainer *>(buttonCount)),
      m_TimeOuts(new (std::nothrow) rkList()),
      m_Done(0),
      m_Result(0),
      m_ButtonCount(buttonCount),
      m_DefaultCursor(nullptr),
      m_CursorStateCount(cursorStateCount),
      m_CursorState(-1),
      m_CursorStateLocked(0),
      m_MouseX(0),
      m_MouseY(0),
      m_Button(0),
      m_Key(0),
      m_Disabled(0),
      m_ClickPending(0),
      m_ScaleX(1.0f),
      m_ScaleY(1.0f),
      m_FirstMember(nullptr) {
  // With either array missing, the button count of 0 keeps the setters and Update away from both.
  if (m_Functions == nullptr || m_ButtonObjects == nullptr) m_ButtonCount = 0;
  Replace(&m_DefaultCursor, defaultCursor);
}

rkZone2DManager::~rkZone2DManager() {
  ReleaseAll(m_Functions, m_ButtonCount);
  ReleaseAll(m_ButtonObjects, m_ButtonCount);
  std::free(m_Functions);
  std::free(m_ButtonObjects);
  m_Functions = nullptr;
  m_ButtonObjects = nullptr;
  delete m_TimeOuts;
  m_TimeOuts = nullptr;
  // Zones that others still hold, or that were never listed, outlive the manager: they must not
  // call back into it.
  for (rkZone2D *zone = m_FirstMember; zone != nullptr; zone = zone->m_NextMember)
    zone->m_Manager = nullptr;
  m_FirstMember = nullptr;
  delete m_Zones;
  m_Zones = nullptr;
  m_CurrentZone = m_PreviousZone = nullptr;
  Replace<rkCursor>(&m_DefaultCursor, nullptr);
}

void rkZone2DManager::SetFunction(int32_t button, rkZone2DFunc *func) {
  if (ButtonInRange(button)) Replace(&m_Functions[button - 1], func);
}

void rkZone2DManager::SetButtonObject(int32_t button, rkContainer *object) {
  if (ButtonInRange(button)) Replace(&m_ButtonObjects[button - 1], object);
}

// Drops the manager's unowned pointers to a zone that is being removed or destroyed, so the next
// Update cannot run callbacks on it.
void rkZone2DManager::ForgetZone(rkZone2D *zone) {
  if (m_CurrentZone == zone) {
    m_CurrentZone = nullptr;
    m_ClickPending = 0;  // its click has no zone left to run on
  }
  if (m_PreviousZone == zone) m_PreviousZone = nullptr;
}

int32_t rkZone2DManager::RemoveZone(rkZone2D *zone) {
  if (zone == nullptr || m_Zones == nullptr) return 0;
  for (rkListNode *node = m_Zones->m_Head; node != nullptr; node = node->m_Next) {
    if (node->m_Object != zone) continue;
    ForgetZone(zone);
    if (m_Zones->m_Current == node) m_Zones->m_Current = node->m_Next;
    // This may release the last reference to the zone, so zone must not be used after it.
    m_Zones->RemoveByID(zone->m_ID);
    return 1;
  }
  return 0;
}

// The first zone in list order wins where zones overlap, and all four edges count as inside. At
// scale 1.5 a zone from 10 to 20 takes mouse positions 15 to 30. A hit leaves the list's cursor on
// the zone; a miss leaves it null and m_CurrentZone unchanged, for Update to clear.
int32_t rkZone2DManager::HitTest() {
  if (m_Zones == nullptr) return 0;
  for (m_Zones->m_Current = m_Zones->m_Head; m_Zones->m_Current != nullptr;
       m_Zones->m_Current = m_Zones->m_Current->m_Next) {
    rkZone2D *zone = static_cast<rkZone2D *>(m_Zones->m_Current->m_Object);
    if (Scaled(zone->m_Left, m_ScaleX) <= m_MouseX && m_MouseX <= Scaled(zone->m_Right, m_ScaleX) &&
        Scaled(zone->m_Top, m_ScaleY) <= m_MouseY && m_MouseY <= Scaled(zone->m_Bottom, m_ScaleY)) {
      m_CurrentZone = zone;
      return 1;
    }
  }
  return 0;
}

void rkZone2DManager::RunIdleFunctions() {
  if (m_Zones == nullptr) return;
  // Callbacks may move the list's cursor or remove its node, so the position is remembered by ID
  // and looked up again afterwards. If that zone has gone, the cursor stays null.
  const bool noted = m_Zones->m_Current != nullptr;
  const uint32_t notedID = noted ? m_Zones->m_Current->m_Object->m_ID : 0;
  for (rkListNode *node = m_Zones->m_Head; node != nullptr;) {
    // Read before the callback, which may take this zone out of the list and so free the node.
    rkListNode *next = node->m_Next;
    rkZone2D *zone = static_cast<rkZone2D *>(node->m_Object);
    if (zone->m_IdleFunc != nullptr) zone->m_IdleFunc->Execute(zone, nullptr);
    node = next;
  }
  m_Zones->m_Current = nullptr;
  if (!noted) return;
  for (rkListNode *node = m_Zones->m_Head; node != nullptr; node = node->m_Next) {
    if (node->m_Object->m_ID == notedID) {
      m_Zones->m_Current = node;
      break;
    }
  }
}

void rkZone2DManager::ResetTimeOuts() {
  if (m_TimeOuts == nullptr) return;
  const uint32_t now = rkTime();
  for (rkListNode *node = m_TimeOuts->m_Head; node != nullptr; node = node->m_Next)
    static_cast<rkZone2DTimeoutFunc *>(node->m_Object)->m_StartTime = now;
}

void rkZone2DManager::RunTimeOuts(void *data) {
  if (m_TimeOuts == nullptr || m_TimeOuts->m_Head == nullptr) return;
  const uint32_t now = rkTime();
  for (rkListNode *node = m_TimeOuts->m_Head; node != nullptr;) {
    rkListNode *next = node->m_Next;
    rkZone2DTimeoutFunc *func = static_cast<rkZone2DTimeoutFunc *>(node->m_Object);
    // Unsigned subtraction stays right when the clock wraps: a start of 0xFFFFFFF0 and a now of
    // 0x10 give 32 elapsed.
    if (!func->IsDone() && now - func->m_StartTime >= func->m_TimeOut) {
      func->Execute(nullptr, data);
      // The time is read afresh, so the time spent in the callback does not count towards the next
      // interval.
      func->m_StartTime = rkTime();
    }
    node = next;
  }
}

// The click seen at the previous Update, framed by the zone's leave and enter callbacks.
int32_t rkZone2DManager::RunPendingClick(void *data) {
  int32_t result = 0;
  rkZone2D *zone = m_CurrentZone;
  if (zone != nullptr) {
    // This is the button of the Update that noted the click, not the one passed to the current
    // call. It is copied so that callbacks cannot change it midway.
    const int32_t button = m_Button;
    zone->Hold();  // the callbacks may take the zone out of the manager
    zone->m_Pressed = 1;
    if (zone->m_LeaveFunc != nullptr) zone->m_LeaveFunc->Execute(zone, data);
    rkZone2DFunc *click = zone->GetClickFunc(button);
    if (click != nullptr) result = click->Execute(zone, data);
    if (zone->GetExitOnClick(button)) {
      m_Done = 1;
      // Read after the click function has run, so that function can still choose the result the
      // manager ends with.
      m_Result = zone->m_Result;
    }
    if (zone->m_EnterFunc != nullptr) zone->m_EnterFunc->Execute(zone, data);
    zone->Release();
  }
  m_ClickPending = 0;
  // A click restarts the waiting time of every timeout in the list.
  ResetTimeOuts();
  return result;
}

int32_t rkZone2DManager::Update(int32_t mouseX, int32_t mouseY, int32_t button, uint16_t key,
                                void *data) {
  if (m_Disabled) {
    // With no previous zone, the first Update after enabling enters the zone under the mouse
    // afresh. The old zone gets no leave callback.
    m_PreviousZone = nullptr;
    m_CursorState = -1;
    m_CurrentZone = nullptr;
    m_ClickPending = 0;  // a press seen before has no zone to click any more
    return 0;
  }
  // This call is spent on the click: its mouse position, button and key are not stored, and no
  // timeouts, idle callbacks or hit test run.
  if (m_ClickPending) return RunPendingClick(data);

  RunTimeOuts(data);
  m_MouseX = mouseX;
  m_MouseY = mouseY;
  m_Button = button;
  m_Key = key;
  RunIdleFunctions();

  int32_t result = 0;
  // Runs wherever the mouse is. Its result is returned only if no enter, hover or leave callback
  // replaces it below.
  if (ButtonInRange(button) && m_Functions[button - 1] != nullptr)
    result = m_Functions[button - 1]->Execute(nullptr, nullptr);

  if (HitTest()) {
    rkZone2D *zone = m_CurrentZone;
    const bool reacts = zone->ReactsTo(button);
    // The state is -1 outside the zones, 0 over a zone and 1 over a zone that reacts to the
    // button. A lock keeps the last value.
    if (!m_CursorStateLocked) m_CursorState = reacts ? 1 : 0;
    zone->m_Pressed = 0;
    // A click needs the zone to have been entered before. With the button held from the start, the
    // first Update enters, the second hovers and notes the click, the third runs it, and the
    // fourth hovers and notes the next.
    if (zone == m_PreviousZone) {
      if (zone->m_HoverFunc != nullptr) result = zone->m_HoverFunc->Execute(zone, data);
      if (reacts) m_ClickPending = 1;
      return result;
    }
    if (m_PreviousZone != nullptr && m_PreviousZone->m_LeaveFunc != nullptr)
      m_PreviousZone->m_LeaveFunc->Execute(m_PreviousZone, data);
    // Set before the enter callback, so that if the callback removes the zone, ForgetZone can
    // clear the pointer again.
    m_PreviousZone = zone;
    if (zone->m_EnterFunc != nullptr) result = zone->m_EnterFunc->Execute(zone, data);
    return result;
  }

  if (m_PreviousZone != nullptr) {
    if (m_PreviousZone->m_LeaveFunc != nullptr)
      result = m_PreviousZone->m_LeaveFunc->Execute(m_PreviousZone, data);
    m_PreviousZone = nullptr;
  }
  if (!m_CursorStateLocked) m_CursorState = -1;
  m_CurrentZone = nullptr;
  return result;
}
