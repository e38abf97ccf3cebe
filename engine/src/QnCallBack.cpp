// QnCallBack: a registry object holding a user function; it unhooks itself from a dying holder.
#include "QnCallBack.h"

#include "QnClassPlugs.h"
#include "QnDevice.h"
#include "QnMoveable.h"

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

int QnCallBack::GetObjectSize() { return QnObject::GetObjectSize() + 2 * (int)sizeof(void *); }

long QnCallBack::NotifyRemoval(QnObject *removed) {
  if (removed == nullptr) return 0;
  if (removed->GetClassID() == QNCID_MOVEABLE) {
    QnMoveable *holder = static_cast<QnMoveable *>(removed);
    if (holder->GetMoveCallBacks()->IsHere(this)) holder->RemoveMoveCallBack(this);
  } else if (removed->GetClassID() == QNCID_DEVICE) {
    QnDevice *device = static_cast<QnDevice *>(removed);
    if (device->GetPreRenderCallBack() == this) device->RemovePreRenderCallBack();
    if (device->GetPostRenderCallBack() == this) device->RemovePostRenderCallBack();
  } else {
    QnPlugUnhookCallBack(removed, this);
  }
  return 0;
}
