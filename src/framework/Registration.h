#pragma once
// Start-up wiring of the framework's own windows: the recycle bin as the list window of
// the menu key "Стерті документи", the linked-documents viewer behind the session's
// delete guards (TD1::SetLinkedDocsView) and the files panel (TD1::EmbedFileGrid).
namespace framework {

void RegisterFrameworkWindows();

} // namespace framework
