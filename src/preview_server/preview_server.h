// The live preview server: the preview page of one briefing source, served
// on the loopback address, kept up to date over a server-sent event stream
// as the source changes, and moved to what an editor's cursor is on.
//
// Both doors use it: `tarnvel-preview --serve FILE.B` updates it when the
// file is saved; a language server updates it on every change of an open
// document. Every request must carry the server's random token, name the
// loopback host and port, and come from the server's own page; only the
// page, its event stream and its small endpoints exist.
//
// A gesture on the page (an object dragged, the view framed, ...) is posted
// to /edit with the version of the briefing it was drawn from; the server
// works out the source edits (language/picture_edits.h) against the text it
// has now, refusing a gesture whose target has changed since, and answers
// with the source lines to copy, having handed the edits to the edit
// handler when there is one.
#ifndef TARNVEL_PREVIEW_SERVER_PREVIEW_SERVER_H_
#define TARNVEL_PREVIEW_SERVER_PREVIEW_SERVER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "language/picture_edits.h"

namespace tarnvel {

struct PreviewServerOptions {
  // The port to listen on; 0 takes a free one.
  int port = 0;
  // The document's name as the page shows it (FILE of FILE:LINE).
  std::string document_name;
  // Requests served at once; more wait their turn.
  std::size_t workers = 8;
  // Event streams open at once; one more is refused.
  std::size_t max_streams = 4;
  // The bytes of source kept beside the newest, for gestures made on an
  // older picture: a large source keeps fewer older versions (down to none).
  std::size_t kept_bytes = std::size_t{16} << 20;
  // A request's head and body must arrive whole within this time; a slower
  // client is answered 408 and its connection ends.
  std::chrono::milliseconds request_deadline{5000};
};

// The page asks to show a line of the source (from 1), because the designer
// clicked what it draws.
using ShowLineHandler = std::function<void(uint64_t line)>;

// The page asks for the edits of a gesture made on its picture. `edits` are
// against `source`, the text last given to update(), which assembled. The
// handler sends them on (a language server asks its editor to make them).
using EditHandler =
    std::function<void(const std::string& source, const std::vector<SourceEdit>& edits)>;

class PreviewServer {
 public:
  explicit PreviewServer(PreviewServerOptions options);
  ~PreviewServer();
  PreviewServer(const PreviewServer&) = delete;
  PreviewServer& operator=(const PreviewServer&) = delete;

  // Called on a thread of the server's; set before start().
  void on_show_line(ShowLineHandler handler);

  // Called on a thread of the server's; set before start(). Without it, a
  // gesture's edits are only shown to the designer as lines to copy.
  void on_edit(EditHandler handler);

  // Listens on 127.0.0.1 and serves on threads of its own. False, with the
  // reason in `error`, when the port cannot be had.
  bool start(std::string& error);

  // The page's address, token included.
  std::string url() const;
  int port() const;

  // A new text of the source. It is assembled on a thread of the server's;
  // a text given while another is assembled replaces any still waiting, so a
  // fast typist never queues work. The page gets the new briefing, or keeps
  // the last good one and shows why this text does not assemble.
  //
  // `withheld`, when not empty, is the message the page shows should this
  // text fail to assemble, instead of the assembler's, which may quote the
  // text (a file the server is not to show).
  void update(std::string source, std::string withheld = {});

  // Tells the page what keeps it from following the source (the file cannot
  // be read, or is no longer watched), keeping the last good briefing on
  // it, until the next text is given.
  void show_error(std::string message);

  // Moves the page to the part of the source at `offset` of the text last
  // given (see reveal_target). Does nothing when the offset is in no part
  // that a page shows.
  void reveal(uint64_t offset);

  // Waits until every text given so far has been assembled and sent on.
  void wait_until_current();

  // Ends the event streams and stops serving. Also done on destruction.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarnvel

#endif  // TARNVEL_PREVIEW_SERVER_PREVIEW_SERVER_H_
