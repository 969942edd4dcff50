#pragma once
// A temporary folder removed with everything in it when the test ends.

#include <QTemporaryDir>

#include <string>

class TempDir {
public:
    std::string Path() const { return dir_.path().toStdString(); }
    // A path inside the folder.
    std::string File(const std::string& name) const { return Path() + "/" + name; }

private:
    QTemporaryDir dir_;
};
