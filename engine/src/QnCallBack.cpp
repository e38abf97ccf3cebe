// QnCallBack: a registry object holding a user function; it unhooks itself from a dying holder.
#include "QnCallBack.h"

#include "QnClassPlugs.h"
#include "QnDevice.h"
#include "QnMoveable.h"
#include "QnObjectRegistry.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"
#include "QuonInternal.h"

// Each constructor stamps the class identifier after the QnObject part is built, since code that
// receives a plain QnObject tells a callback by that identifier before it casts. An object made
// here holds no function until SetFunction is called.
QnCallBack::QnCallBack() : QnObject(), m_pFunction(nullptr), m_pArgument(nullptr) {
  SetClassID(QNCID_CALLBACK);
}

QnCallBack::QnCallBack(const char *name)
    : QnObject(name), m_pFunction(nullptr), m_pArgument(nullptr) {
  SetClassID(QNCID_CALLBACK);
}

QnCallBack::QnCallBack(QNCALLBACKFUNC function, void *argument, const char *name)
    : QnObject(name), m_pFunction(function), m_pArgument(argument) {
  SetClassID(QNCID_CALLBACK);
}

// The two pointers are the function and its argument, so 4-byte pointers add 8 bytes to the base
// size.
int QnCallBack::GetObjectSize() { return QnObject::GetObjectSize() + 2 * (int)sizeof(void *); }

long QnCallBack::NotifyRemoval(QnObject *removed) {
  if (removed == nullptr) return 0;
  if (removed->GetClassID() == QNCID_MOVEABLE) {
    QnMoveable *holder = static_cast<QnMoveable *>(removed);
    // The list is asked first, because a dying moveable may not hold this callback.
    if (holder->GetMoveCallBacks()->IsHere(this)) holder->RemoveMoveCallBack(this);
  } else if (removed->GetClassID() == QNCID_DEVICE) {
    QnDevice *device = static_cast<QnDevice *>(removed);
    // The two slots are tested separately, so a callback found in both is removed from both.
    if (device->GetPreRenderCallBack() == this) device->RemovePreRenderCallBack();
    if (device->GetPostRenderCallBack() == this) device->RemovePostRenderCallBack();
  } else {
    QnPlugUnhookCallBack(removed, this);
  }
  return 0;
}

QnCallBack *QuonFindListCallBack(QnObjectArray &list, QNCALLBACKFUNC function, void *argument) {
  for (int i = 0; i < list.GetCount(); ++i) {
    QnCallBack *cb = static_cast<QnCallBack *>(list.Seek(i));
    // Function and argument together identify an entry: the same function with another argument
    // counts as a different callback.
    if (cb != nullptr && cb->GetFunction() == function && cb->GetArgument() == argument) return cb;
  }
  return nullptr;
}

long QuonAddListCallBack(QnObjectArray &list, QnObject *owner, QNCALLBACKFUNC function,
                         void *argument) {
  if (function == nullptr) return E_INVALIDARG;
  // Both refusals come before the creation, so a null function or a duplicate leaves list and
  // owner unchanged.
  if (QuonFindListCallBack(list, function, argument) != nullptr) return QNERR_CALLBACK_ALREADYSET;
  QnCallBack *cb = QuonCreateCallBack(owner, "Callback");
  if (cb == nullptr) return E_OUTOFMEMORY;
  cb->SetFunction(function, argument);
  list.InsertRear(cb);
  cb->Release();  // the list and the owner reference hold it
  return 0;
}

long QuonRemoveListCallBack(QnObjectArray &list, QnObject *owner, QnCallBack *callback) {
  if (callback == nullptr) return E_INVALIDARG;
  if (!list.IsHere(callback)) {
    g_ObjectRegistry.RecordWarning(QNERR_CALLBACK_NOTFOUND, owner);
    return QNERR_CALLBACK_NOTFOUND;
  }
  callback->AddRef();  // the list's release must not end it before the owner's release
  // After this removal two references are still to be given back: the temporary one from AddRef
  // and the owner's.
  list.Remove(callback);
  callback->Release();
  callback->Release();  // the owner reference
  return 0;
}
