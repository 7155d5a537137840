// The retail addresses of the save files' ports, among them the retail functions of one body that
// are each their own port, and of the chunk reset the game controller's reset calls.
#include "game/flow/save_device.h"
#include "game/flow/save_dialogue.h"
#include "game/flow/save_files.h"
#include "game/flow/save_messages.h"
#include "game/objects/chunk_table.h"
#include "game/testkit/qtest.h"

// Checks that two independent lookups agree for a fixed table of functions: one goes from the C++
// function to its port index, the other from a retail address to a port index. The table is filled
// first, with the function's index computed as each row is built. The loop then looks up each
// row's address and compares the two results. Rows share no state, so their order does not matter.
QT_TEST(SaveRetailAddresses, EachReachesItsPort) {
  // A new row needs the address and the function of the same routine, since the pairing is what is
  // tested. Free functions and class members go through the same PortIndex call.
  const struct {
    const char* name;
    u32 address;
    // Taken from the function itself rather than written as a number, so the table holds no index
    // that would have to follow a renumbering.
    u32 port;
  } ports[] = {
      {"DestroySaveFile", 0x002A83F8u, qt::PortIndex(&DestroySaveFile)},
      {"CopiedFile::Destroy", 0x002A7A98u, qt::PortIndex(&CopiedFile_Destroy)},
      {"FolderSummary::Destroy", 0x002A7C10u, qt::PortIndex(&FolderSummary::Destroy)},
      {"SaveSummary::Destroy", 0x00179AE0u, qt::PortIndex(&SaveSummary::Destroy)},
      {"SaveFile::Construct", 0x002A8298u, qt::PortIndex(&SaveFile::Construct)},
      {"ConstructFolderFile", 0x002A8630u, qt::PortIndex(&ConstructFolderFile)},
      {"DestroyFolderFile", 0x002A86F0u, qt::PortIndex(&DestroyFolderFile)},
      {"FolderFile::ClearSummaries", 0x002A87D8u, qt::PortIndex(&FolderFile::ClearSummaries)},
      {"FolderSummary::Describe", 0x002A0210u, qt::PortIndex(&FolderSummary::Describe)},
      {"SaveFile::MakeStream", 0x002A82E8u, qt::PortIndex(&SaveFile::MakeStream)},
      {"CopiedFile::Gather", 0x002A7B10u, qt::PortIndex(&CopiedFile_Gather)},
      {"FolderFile::Gather", 0x002A8520u, qt::PortIndex(&FolderFile_Gather)},
      {"BankFile::GatherSettings", 0x001687A8u, qt::PortIndex(&BankFile::GatherSettings)},
      {"BankFile::ReadData", 0x00179B58u, qt::PortIndex(&BankFile::ReadData)},
      {"BankFile::WriteData", 0x00179B78u, qt::PortIndex(&BankFile::WriteData)},
      {"BankFile::Destroy", 0x00179B10u, qt::PortIndex(&BankFile::Destroy)},
      {"FolderFile::Read", 0x002A8528u, qt::PortIndex(&FolderFile::Read)},
      {"FolderFile::Write", 0x002A85A8u, qt::PortIndex(&FolderFile::Write)},
      {"IconSysFile::MakeStream", 0x002A89F0u, qt::PortIndex(&IconSysFile::MakeStream)},
      {"IconSysFile::Write", 0x002A8A40u, qt::PortIndex(&IconSysFile::Write)},
      {"IconSysFile::Destroy", 0x002A8970u, qt::PortIndex(&IconSysFile::Destroy)},
      {"IconTitleToSjis", 0x002A2920u, qt::PortIndex(&IconTitleToSjis)},
      {"SaveCode::Message", 0x002A7FA8u, qt::PortIndex(&SaveCode::Message)},
      {"SaveDevice::SetState", 0x002A7D78u, qt::PortIndex(&SaveDevice::SetState)},
      {"SaveDevice::DestroyBase", 0x002A7DE8u, qt::PortIndex(&SaveDevice::DestroyBase)},
      {"ResetChunks", 0x00269038u, qt::PortIndex(&ResetChunks)},
  };
  for (const auto& p : ports) {
    // Zero is ruled out first because the comparison below would also hold if both lookups gave 0.
    QT_EXPECT_NE(p.port, 0u);
    // For the first row, looking up 0x002A83F8 must give the index that &DestroySaveFile gave.
    QT_EXPECT_EQ(qt::RetailPortIndex(p.address), p.port);
  }
}
