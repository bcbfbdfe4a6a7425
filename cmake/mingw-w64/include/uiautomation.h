// MinGW-w64's UI Automation headers (version 12) lack a few declarations of Windows 10's SDK that
// JUCE's accessibility code uses. Values and layouts as the Windows SDK documents them.
#pragma once
#include_next <uiautomation.h>

#ifdef __cplusplus
MIDL_INTERFACE("14f68475-ee1c-44f6-a869-d239381f0fe7")
ISelectionProvider2 : public ISelectionProvider
{
    virtual HRESULT STDMETHODCALLTYPE get_FirstSelectedItem(IRawElementProviderSimple * *retVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LastSelectedItem(IRawElementProviderSimple * *retVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CurrentSelectedItem(IRawElementProviderSimple * *retVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ItemCount(int* retVal) = 0;
};
__CRT_UUID_DECL(ISelectionProvider2, 0x14f68475, 0xee1c, 0x44f6, 0xa8, 0x69, 0xd2, 0x39, 0x38, 0x1f, 0x0f,
                0xe7)

enum CaretPosition
{
    CaretPosition_Unknown = 0,
    CaretPosition_EndOfLine = 1,
    CaretPosition_BeginningOfLine = 2
};

const TEXTATTRIBUTEID UIA_IsReadOnlyAttributeId = 40015;
const TEXTATTRIBUTEID UIA_CaretPositionAttributeId = 40038;
#endif
