#pragma once

// The Windows Runtime's per-thread error record. MinGW-w64 declares neither the
// interface nor the function, so they are declared here from their ABI.

#include "base/uuid.h"

#include <windows.h>
#include <oleauto.h>

struct IRestrictedErrorInfo : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error,
                                                      BSTR* restrictedDescription,
                                                      BSTR* capabilitySid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) = 0;
};
ORVALIN_UUID(IRestrictedErrorInfo, "82ba7092-4c88-427d-a7bc-16dd93feb67e")

extern "C" HRESULT WINAPI GetRestrictedErrorInfo(IRestrictedErrorInfo** info);
