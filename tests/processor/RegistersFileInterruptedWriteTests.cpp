// The registers file after a writer died between writing its temporary file and moving it into
// place: the previous file stays whole and is read, the leftover is not, and the next store lands.
#include "RegistersFileFaultFixture.h"

TEST_F(RegistersFileFaults, WriterDiedBeforeMovingItsTemporaryFile)
{
    const auto previous = writePreviousFile();
    // What a writer killed between writing and moving leaves: a half-written sibling.
    const auto stray = home.appDataFolder().getChildFile("registers_temp1a2b3c4d.xml");
    ASSERT_TRUE(stray.replaceWithText("<?xml version=\"1.0\"?>\n<REGISTERS>\n  <R i=\"5\" used=\"1\" si"));
    expectPreviousFileWhole(previous);

    VorlanthusProcessor processor;
    EXPECT_FALSE(processor.getRegisterBank()[5].used) << "the half-written file was read";
    processor.getModel().storeRegister(5);
    VorlanthusProcessor reader;
    EXPECT_EQ(reader.getRegisterBank()[1], storedRegister(1));
    EXPECT_TRUE(reader.getRegisterBank()[5].used);
}
