// QnCallBack: an engine object holding one user function and its argument, so that hooked
// functions live in the registry and unhook themselves when their holder is deleted.
// Holders create them with QuonCreateCallBack (two references: the creator's and the holder's).
#pragma once

#include "QnObject.h"

// The stored function, untyped; each holder casts it back to its own signature:
//   meshes:    void (QnDevice *, QnMoveable *, QnMesh *, void *arg)
//   devices:   void (QnDevice *, QnSceneManager *, void *arg)
//   moveables: void (QnMoveable *, void *arg)
//   textures:  void (QnDevice *, QnTexture *, void *arg)
typedef void (*QNCALLBACKFUNC)();

class QUON_API QnCallBack : public QnObject {
 public:
  QnCallBack();
  explicit QnCallBack(const char *name);
  QnCallBack(QNCALLBACKFUNC function, void *argument, const char *name);

  int GetObjectSize() override;
  // Unhooks this callback from the object being deleted when that object holds it.
  long NotifyRemoval(QnObject *removed) override;

  void SetFunction(QNCALLBACKFUNC function, void *argument) {
    m_pFunction = function;
    m_pArgument = argument;
  }
  QNCALLBACKFUNC GetFunction() const { return m_pFunction; }
  void *GetArgument() const { return m_pArgument; }

 protected:
  ~QnCallBack() override = default;

  QNCALLBACKFUNC m_pFunction;  // NULL until set
  void *m_pArgument;           // passed back unchanged
};
