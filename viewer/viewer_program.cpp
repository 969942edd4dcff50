#include "viewer/viewer_program.h"

#include <clocale>

ViewerProgram::ViewerProgram()
{
    // Qt has set the C library's locale from the environment; numbers and times are
    // read and written as in the C locale whatever the person's language, from the
    // window's first text on.
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
    store_ = std::make_unique<CRegistryStore>(CRegistryStore::DefaultPath(), CRegistryStore::Access::ReadOnly);
    window_ = std::make_unique<CViewerDlg>(*store_, messages_);
    messages_.SetParent(window_.get());
}

int ViewerProgram::Run()
{
    window_->exec();
    return 0;
}
