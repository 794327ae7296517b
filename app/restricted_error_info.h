#pragma once

// The Windows Runtime's per-thread error record. MinGW-w64 declares neither the
// interface nor the function, so they are declared here from their ABI.

#include <windows.h>
#include <oleauto.h>

MIDL_INTERFACE("82ba7092-4c88-427d-a7bc-16dd93feb67e")
IRestrictedErrorInfo : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error,
                                                      BSTR* restrictedDescription,
                                                      BSTR* capabilitySid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) = 0;
};
#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IRestrictedErrorInfo, 0x82ba7092, 0x4c88, 0x427d, 0xa7, 0xbc, 0x16, 0xdd, 0x93, 0xfe, 0xb6, 0x7e)
#endif

extern "C" HRESULT WINAPI GetRestrictedErrorInfo(IRestrictedErrorInfo** info);
