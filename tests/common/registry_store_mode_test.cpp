// The store holds the network cameras' passwords: a file from an earlier version that
// everyone could read is closed to others when the station opens it for writing; any
// other mode is the person's choice and stays. The viewer, reading only, changes nothing.

#include "common/registry_store.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

void MakeStore(const std::string& path)
{
    CRegistryStore store(path);
    ASSERT_TRUE(store.OpenKey("Software", true));
    ASSERT_TRUE(store.WriteString("Value", "text"));
}

} // namespace

TEST(RegistryStoreMode, AnExistingStoreLosesOnlyTheAccessOfOthers)
{
    struct Case {
        mode_t before;
        mode_t after; // once opened for writing
    };
    const Case cases[] = {{0644, 0640}, {0666, 0660}, {0604, 0600}, {0640, 0640}, {0600, 0600}, {0660, 0660}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("registry.sqlite");
        MakeStore(path);
        ASSERT_EQ(::chmod(path.c_str(), c.before), 0);

        CRegistryStore reader(path, CRegistryStore::Access::ReadOnly);
        ASSERT_TRUE(reader.IsOpen());
        EXPECT_EQ(ModeOf(path), c.before) << std::oct << c.before;

        CRegistryStore writer(path);
        ASSERT_TRUE(writer.IsOpen());
        EXPECT_EQ(ModeOf(path), c.after) << std::oct << c.before;
        EXPECT_EQ(writer.ReadString("Value", ""), "");
        ASSERT_TRUE(writer.OpenKey("Software", false));
        EXPECT_EQ(writer.ReadString("Value", ""), "text");
    }
}
