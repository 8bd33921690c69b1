// From a raw recording to a published short, on the real editor window, driven as a person drives it:
// the menus opened and their entries clicked, the panels' buttons pressed, clips dragged from the bin,
// keys typed. After each step the document is checked and a picture of the window is kept in the
// artefact folder (KD_TEST_BINARY_DIR/acceptance).

#include "acceptance_fixture.h"
#include "acceptance_steps.h"

namespace kd::test::acceptance {
namespace {

TEST_F(Acceptance, Step01ImportByTheFileMenu) { importByTheFileMenu(); }
TEST_F(Acceptance, Step02TranscribeClickAndCutWords) { transcribeClickAndCutWords(); }
TEST_F(Acceptance, Step03EditsByTheStoredTranscript) { editsByTheStoredTranscript(); }
TEST_F(Acceptance, Step04CaptionsExportAndTranslate) { captionsExportAndTranslate(); }
TEST_F(Acceptance, Step05MulticamSyncCutAndSwitch) { multicamSyncCutAndSwitch(); }
TEST_F(Acceptance, Step06BeatsDetectedAndCutTo) { beatsDetectedAndCutTo(); }
TEST_F(Acceptance, Step07RemoveBackgroundAndExportWithAlpha) { removeBackgroundAndExportWithAlpha(); }
TEST_F(Acceptance, Step08StabilizeTheShakenCopy) { stabilizeTheShakenCopy(); }
TEST_F(Acceptance, Step09MakeAShortAndExportIt) { makeAShortAndExportIt(); }
TEST_F(Acceptance, Step10AiChatShortensThePauses) { aiChatShortensThePauses(); }
TEST_F(Acceptance, Step11RecordScreenAndVoiceOver) { recordScreenAndVoiceOver(); }
TEST_F(Acceptance, Step12PublishTheShort) { publishTheShort(); }
TEST_F(Acceptance, Step13UpdatesAndPlugins) { updatesAndPlugins(); }
TEST_F(Acceptance, Step14BeginnersTourToItsEnd) { beginnersTourToItsEnd(); }
TEST_F(Acceptance, Step14HelpReportAndAbout) { helpReportAndAbout(); }

}  // namespace
}  // namespace kd::test::acceptance
