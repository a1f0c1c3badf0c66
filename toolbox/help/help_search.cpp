#include "toolbox/help/help_search.h"

#include <algorithm>
#include <cstdint>

#include "platform/dos/dos.h"
#include "toolbox/console/boxes.h"
#include "toolbox/console/colours.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/console/strings.h"
#include "toolbox/files/file_details.h"
#include "toolbox/files/file_error_box.h"
#include "toolbox/forms/forms.h"
#include "toolbox/forms/pick_list.h"
#include "toolbox/help/help_file.h"
#include "toolbox/help/help_viewer.h"
#include "toolbox/help/topic_scan.h"

namespace kx {

bool SearchInProgress = false;

namespace {

const std::string kBreak(1, kLineBreak);

void SorryBox(const std::string& text) {
  ShowPopup(10, 5, ErrorBox.fg, ErrorBox.bg, " Sorry ", kBreak + text + kBreak, " Press Any Key ",
            kSingleFrame, 1, true);
}

}  // namespace

void SearchHelp(const std::string& fileName) {
  if (SearchInProgress) {
    SorryBox(" You are currently performing a search! ");
    return;
  }
  // Every way out of the search ends it. There is one form at a time: the search's takes the
  // place of any form whose F1 led here, and that one is given back as it was, with what the
  // user had typed into it.
  struct Searching {
    FormState saved = Form;
    Searching() { SearchInProgress = true; }
    ~Searching() {
      Form = std::move(saved);
      SearchInProgress = false;
    }
  } searching;
  OpenForm(2, 3, 78, 8, "Search The Help", "Enter search term and ", kSingleFrame, SearchBox.fg,
           SearchBox.bg, 15, 0, "");
  AddFormField("Enter search keyword or phrase ", "", 2, 2, 2, 3, 73, char(176),
               " Enter the term you wish to search for", "A", true, "");
  if (!RunForm(false)) return;
  if (fileName.empty()) {
    SorryBox(" INTERNAL ERROR: FileName is not set! ");
    return;
  }
  SavedScreen screen;
  SaveScreen(screen);
  DrawTextBox(5, 5, SearchBox.fg, SearchBox.bg, "Searching Help File",
              kBreak + "      Searching...     " + kBreak, "Please Wait", kSingleFrame, 1);
  const std::string term = UpperCase(GetFieldText(1));
  dos::TextFile file;
  if (dos::OpenText(fileName, file) != dos::Ok) {
    ShowPopup(5, 5, ErrorBox.fg, ErrorBox.bg, "Error!",
              kBreak + " Unable to open the help file! " + kBreak, "Press Any Key", kSingleFrame,
              1, true);
    RestoreScreen(screen);
    return;
  }
  std::vector<FoundTopic> found = TopicsHolding(file, term);
  found.shrink_to_fit();  // kept while the list is offered: no more than it holds
  const int readError = file.error;
  dos::CloseText(file);
  if (readError != dos::Ok) {
    // What was read is no answer: the search says why and ends.
    ShowFileErrorPopup(" Read Error ", "Cannot read", UpperCase(fileName), readError);
    RestoreScreen(screen);
    return;
  }
  // The names go into the list while the searching box still shows: a list short of memory
  // says so once, over it. Each line knows which topic it stands for.
  PickList results;
  InitPickList(results);
  ReservePickItems(results, found.size());
  size_t maxName = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    AddPickItem(results, found[i].name, uint32_t(i));
    maxName = std::max(maxName, found[i].name.size());
  }
  RedrawSavedScreen(screen);
  const int32_t matchCount = int32_t(std::min<size_t>(found.size(), INT32_MAX));
  if (matchCount > 0) {
    DrawTitledFrame(2, 4, 78, 22, SearchBox.fg, SearchBox.bg, "Help Search Results",
                    "Make a Selection or Press Escape to Abort", kSingleFrame, 1);
    WriteCentred(6, SearchBox.fg, SearchBox.bg,
                 matchCount == 1
                     ? std::string("Please select the help topic (1 match) or press escape")
                     : "Please select a help topic (" + FormatThousands(matchCount) +
                           " matches) or press escape");
    SetPickColours(results, 14, 3);
    KeepPickList(results);
    // Names too long to centre start at the left edge.
    const int column = std::max(1, 39 - int(std::min<size_t>(maxName, kPickTextMax)) / 2);
    for (;;) {
      RunPickList(results, column, 8, 11, kSingleFrame, 0, "", "");
      const PickItem* chosen = PickLine(results, results.chosen);
      if (chosen == nullptr) break;
      // The topic the line stands for, where it stands: its whole name, even where the list
      // shows it cut, and its own page where two topics share the name.
      const FoundTopic& topic = found[chosen->tag];
      ShowHelpTopicAt(fileName, topic.name, topic.headerAt);
    }
  } else {
    ShowPopup(5, 5, ErrorBox.fg, ErrorBox.bg, "Search Results",
              kBreak + " No matches found! " + kBreak, "Press Any Key", kSingleFrame, 1, true);
  }
  FreePickList(results);
  RestoreScreen(screen);
}

}  // namespace kx
