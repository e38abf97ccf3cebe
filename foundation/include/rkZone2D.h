// 2D click zones: rectangles of a 640 x 480 design space watched by a manager that calls their
// callback objects (idle, enter, leave, hover, one click callback per mouse button) and timed
// callbacks. Buttons are numbered 1 to n; button b uses entry b - 1 of every per-button array.
// Zones, managers and callbacks hold each other by reference count; one thread.
#pragma once

#include "rkContainer.h"

class rkCursor;
class rkList;
class rkZone2D;
class rkZone2DManager;

// A callback object; the game derives one class per action.
class RK_API rkZone2DFunc : public rkContainer {
 public:
  explicit rkZone2DFunc(const char *name = nullptr);  // null or empty: "ZONE2DFUNC"
  ~rkZone2DFunc() override;
  // zone: the zone concerned, or NULL for manager-wide and timed callbacks.
  virtual int32_t Execute(rkZone2D *zone, void *data) = 0;
};

// A callback the manager runs once m_TimeOut ms have passed since the last click, reset or run.
class RK_API rkZone2DTimeoutFunc : public rkZone2DFunc {
 public:
  // null or empty name: "ZONE2DTIMEOUTFUNC"; m_StartTime = the clock now (rkTime).
  rkZone2DTimeoutFunc(const char *name, uint32_t timeOut);
  ~rkZone2DTimeoutFunc() override;
  int32_t Execute(rkZone2D *zone, void *data) override;  // sets m_Done, returns 0
  virtual int32_t IsDone();                               // non-zero: not run any more

  int32_t m_Done;
  uint32_t m_StartTime;  // ms of the clock; differences are unsigned 32-bit
  uint32_t m_TimeOut;    // ms
};

class RK_API rkZone2D : public rkContainer {
 public:
  // null or empty name: "ZONE2D". The corners may come in any order. With a user data size and
  // a pointer the block is the caller's; with a size and no pointer the zone allocates a
  // zeroed block it owns. The per-button and per-state arrays are sized from the manager's n
  // and m, which the zone keeps.
  rkZone2D(const char *name, rkZone2DManager *manager, int32_t x0, int32_t y0, int32_t x1,
           int32_t y1, uint32_t userDataSize, void *userData);
  // Releases every callback and cursor, frees its arrays and owned block, and tells its
  // manager (while that lives) to forget it.
  ~rkZone2D() override;

  void SetExitOnClick(int32_t button, int32_t flag);  // buttons outside 1..n are ignored
  int32_t GetExitOnClick(int32_t button) const;       // 0 outside 1..n

  // Setters that take one reference on the new object (NULL allowed) and release the old one.
  void SetIdleFunc(rkZone2DFunc *func);
  void SetEnterFunc(rkZone2DFunc *func);
  void SetLeaveFunc(rkZone2DFunc *func);
  void SetHoverFunc(rkZone2DFunc *func);
  void SetClickFunc(int32_t button, rkZone2DFunc *func);  // buttons outside 1..n ignored
  void SetExtraFunc(int32_t button, rkZone2DFunc *func);
  void SetCursor(int32_t state, rkCursor *cursor);        // states 0..m-1; others ignored
  rkZone2DFunc *GetClickFunc(int32_t button) const;       // NULL outside 1..n
  rkCursor *GetCursor(int32_t state) const;               // NULL outside 0..m-1
  // True when a press of the button would click the zone: a click callback or an exit flag.
  bool ReactsTo(int32_t button) const;

  int32_t m_Left, m_Top, m_Right, m_Bottom;  // design-space pixels, inclusive
  int32_t m_Pressed;                 // 1 while the zone's click is being executed
  int32_t *m_ExitOnClick;            // owned, n entries
  int32_t m_Result;                  // what the manager reports when this zone finishes it
  rkZone2DManager *m_Manager;        // not referenced; NULL once the manager is gone
  uint32_t m_UserDataSize;           // of a caller's block; 0 for an owned block or none
  int32_t m_UserDataOwned;           // 1: the zone allocated m_UserData and frees it
  void *m_UserData;                  // the user block, or NULL
  intptr_t m_UserWords[8];           // free words for the game (numbers or pointers), 0 at start
  rkCursor **m_Cursors;              // owned, m entries; each referenced
  rkZone2DFunc *m_IdleFunc;          // referenced, or NULL (as the three below)
  rkZone2DFunc *m_EnterFunc;
  rkZone2DFunc *m_LeaveFunc;
  rkZone2DFunc *m_HoverFunc;
  rkZone2DFunc **m_ClickFuncs;       // owned, n entries; each referenced
  rkZone2DFunc **m_ExtraFuncs;       // owned, n entries; held and released, never called
  uint16_t *m_ButtonWordsA;          // owned, n entries; not read by the zone system
  uint16_t *m_ButtonWordsB;
  uint32_t m_ButtonCount;            // n, from the manager at construction
  uint32_t m_CursorStateCount;       // m, from the manager at construction

 private:
  friend class rkZone2DManager;
  bool ButtonInRange(int32_t button) const {
    return button >= 1 && uint32_t(button) <= m_ButtonCount;
  }
  // Every zone made with a manager, listed or not, so each side can tell the other it goes.
  rkZone2D *m_PrevMember;
  rkZone2D *m_NextMember;
};

class RK_API rkZone2DManager : public rkContainer {
 public:
  // null or empty name: "ZONE2DMANAGER". Takes a reference on the default cursor.
  rkZone2DManager(const char *name, rkCursor *defaultCursor, uint32_t buttonCount,
                  uint32_t cursorStateCount);
  // Releases the per-button objects, deletes the timeout and zone lists (zones that live on,
  // held elsewhere, are told the manager is gone) and releases the default cursor.
  ~rkZone2DManager() override;

  // One step of the screen: mouse in screen pixels, button 0 (none) or 1..n (other numbers
  // count as no button of this manager), the key, and data passed to the zone callbacks.
  // Returns the value of the last callback whose result is kept, 0 when none ran.
  int32_t Update(int32_t mouseX, int32_t mouseY, int32_t button, uint16_t key, void *data);
  void RunIdleFunctions();
  int32_t HitTest();  // 1 with m_CurrentZone set, or 0 with it unchanged
  void ResetTimeOuts();

  // Takes the zone out of m_Zones (releasing the list's reference) and clears every pointer the
  // manager keeps to it. 1 when it was in the list.
  int32_t RemoveZone(rkZone2D *zone);
  // Clears the manager's pointers to a zone that goes away (the zone's destructor calls it).
  void ForgetZone(rkZone2D *zone);
  // Manager-wide callback of a button (1..n), referenced; the old one is released.
  void SetFunction(int32_t button, rkZone2DFunc *func);
  void SetButtonObject(int32_t button, rkContainer *object);

  rkList *m_Zones;                  // owned; hit-test order, first match wins
  rkZone2D *m_CurrentZone;          // zone under the mouse at the last hit test, or NULL
  rkZone2D *m_PreviousZone;         // zone the mouse was over at the previous Update, or NULL
  rkZone2DFunc **m_Functions;       // owned, n entries; each referenced
  rkContainer **m_ButtonObjects;    // owned, n entries; referenced, never read here
  rkList *m_TimeOuts;               // owned; rkZone2DTimeoutFunc objects
  int32_t m_Done;                   // set when a zone finishes the manager; cleared by the screen
  int32_t m_Result;                 // m_Result of the zone that finished the manager
  uint32_t m_ButtonCount;           // n
  rkCursor *m_DefaultCursor;        // referenced
  uint32_t m_CursorStateCount;      // m
  int32_t m_CursorState;            // -1 no zone, 0 over a zone, 1 pressing a reacting button
  int32_t m_CursorStateLocked;      // while set, Update leaves m_CursorState alone
  int32_t m_MouseX, m_MouseY;       // of the last Update that ran a hit test
  int32_t m_Button;                 // of that Update
  uint16_t m_Key;                   // of that Update
  int32_t m_Disabled;               // while set, Update only forgets the zones
  int32_t m_ClickPending;           // a press was seen; the click runs at the next Update
  float m_ScaleX, m_ScaleY;         // design space to screen; 1.0 at construction

 private:
  friend class rkZone2D;
  bool ButtonInRange(int32_t button) const {
    return button >= 1 && uint32_t(button) <= m_ButtonCount;
  }
  int32_t RunPendingClick(void *data);
  void RunTimeOuts(void *data);
  rkZone2D *m_FirstMember;  // zones made with this manager (not referenced)
};
