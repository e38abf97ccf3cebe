// The engine library's public interface: include this one header.
#pragma once

#include "QuonApi.h"
#include "QuonErrors.h"
#include "QuonTypes.h"
#include "QnObject.h"
#include "QnObjectArray.h"
#include "QnCallBack.h"
#include "QnMoveable.h"
#include "QnSceneManager.h"
#include "QuonFunctions.h"
#include "QnDriver.h"
#include "QnDevice.h"
#include "QnMaterial.h"
#include "QnLight.h"
#include "QnMesh.h"
#include "QnTriMesh.h"
#include "QnTexture.h"
