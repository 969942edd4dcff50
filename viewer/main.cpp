// The archive viewer: one window that lists the cameras with archives and plays them.

#include "common/registry_store.h"
#include "viewer/message_box_messages.h"
#include "viewer/smoke_hook.h"
#include "viewer/viewer_dlg.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt has set the C library's locale from the environment; numbers and times are
    // read and written as in the C locale whatever the person's language.
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");

    // The viewer only reads the settings of the station copies; a missing store reads
    // as empty.
    CRegistryStore store(CRegistryStore::DefaultPath(), CRegistryStore::Access::ReadOnly);
    MessageBoxMessages messages;
    CViewerDlg window(store, messages);
    messages.SetParent(&window);
    InstallSmokeHook(window);
    window.exec();
    return 0;
}
