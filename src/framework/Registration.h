#pragma once
// Start-up wiring of the framework's own windows: the recycle bin as the list window of
// the menu key "Стерті документи", and the linked-documents viewer behind the session's
// delete guards (TD1::SetLinkedDocsView).
namespace framework {

void RegisterFrameworkWindows();

} // namespace framework
