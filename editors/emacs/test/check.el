;;; check.el --- eglot in batch mode against tarnvel-lsp  -*- lexical-binding: t; -*-
;; Opens the source TARNVEL_SOURCE (the example with a misspelt type) with
;; tarnvel-lsp.el, and checks that the diagnostics arrive, that hover on a
;; text number shows the text, as plain text where eglot asked for it, that
;; completion after `type=' offers xwing and M-TAB completes a value of two
;; words, that the preview's address goes to the browser, that it starts
;; where point is, that a click on
;; the preview moves the cursor, and that a gesture on it comes back as an
;; edit of the buffer. Exits 0 when all hold.
(setq tarnvel-lsp-program (getenv "TARNVEL_LSP"))
(load (expand-file-name "../tarnvel-lsp.el" (file-name-directory load-file-name)))
(setq tarnvel-lsp-program (getenv "TARNVEL_LSP"))
(remove-hook 'tarnvel-mode-hook #'eglot-ensure)
(defvar failures nil)
(defun expect (ok what) (unless ok (push what failures)))

(find-file (getenv "TARNVEL_SOURCE"))
(tarnvel-mode)
(apply #'eglot (eglot--guess-contact))
(let ((tries 0))
  (while (and (< tries 200) (null (flymake-diagnostics)))
    (accept-process-output nil 0.1)
    (setq tries (1+ tries))))
;; With its notes in the message: eglot shows no related information.
(expect (seq-some (lambda (d) (and (= (line-number-at-pos (flymake-diagnostic-beg d)) 9)
                                   (string-search "did you mean 'xwing'?"
                                                  (flymake-diagnostic-text d))))
                  (flymake-diagnostics))
        (format "no diagnostic on line 9 with its note: %S" (flymake-diagnostics)))

(defun request-at (method line column)
  (goto-char (point-min))
  (forward-line (1- line))
  (forward-char column)
  (jsonrpc-request (eglot-current-server) method (eglot--TextDocumentPositionParams)))

(let* ((hover (request-at :textDocument/hover 68 10))
       (value (plist-get (plist-get hover :contents) :value)))
  (expect (and value (string-match-p "text 1: Operation" value)) (format "hover: %S" hover)))
;; eglot 1.9 without markdown-mode asks for plain text: the keyword's
;; hover comes without markdown's backquotes.
(let* ((hover (request-at :textDocument/hover 7 3))
       (contents (plist-get hover :contents)))
  (expect (and (equal (plist-get contents :kind) "plaintext")
               (string-match-p "\\`:?object_data\n" (plist-get contents :value)))
          (format "hover of :object_data: %S" hover)))
(let* ((completion (request-at :textDocument/completion 9 5))
       (items (append (plist-get completion :items) nil)))
  (expect (seq-some (lambda (item) (equal (plist-get item :label) "xwing")) items)
          "completion did not offer xwing"))

;; M-TAB in a value completes it as the server offers it: after `type=tie
;; f' a type of two words, after `reaction=fr' a reaction (text-mode reads
;; `reaction=fr' as one symbol), after `reaction= fr' one past a space.
(goto-char (point-min))
(forward-line 8)
(let ((line (point)))
  (dolist (typed '(("type=tie f" . "type=tie fighter") ("reaction=fr" . "reaction=friend")
                   ("reaction= fr" . "reaction= friend")))
    (delete-region line (line-end-position))
    (insert (car typed))
    (undo-boundary)
    (call-interactively (key-binding (kbd "M-TAB")))
    (expect (equal (buffer-substring line (line-end-position)) (cdr typed))
            (format "M-TAB on %S made %S" (car typed) (buffer-substring line (line-end-position)))))
  (delete-region line (line-end-position))
  (insert "type=xwingg")
  (set-buffer-modified-p nil))

;; The live preview: a drag of Alpha (object 3) posted to the page's server
;; as the page posts it comes back as an edit eglot makes without asking;
;; the buffer then holds the new place, is modified, and undo takes it back.
(defun alpha-line ()
  (save-excursion
    (goto-char (point-min))
    (when (re-search-forward "^coords0=\\(3000, -200\\|1234, -567\\), 0$" nil t)
      (match-string 0))))
(expect (equal (alpha-line) "coords0=3000, -200, 0") "no coords0 line of Alpha")
;; The preview opened with point on the second page's `header=0, 3' starts
;; there: on that page (counted from 0, as the page counts) at the header's
;; time.
(goto-char (point-min))
(re-search-forward "^header=0, 3$")
(beginning-of-line)
(forward-char 3)
(defvar header-page (1- (how-many "^:page$" (point-min) (point))))
(let* ((opened nil)
       (browse-url-browser-function (lambda (url &rest _) (setq opened url)))
       (url (tarnvel-preview)))
  (expect (and url (string-match-p "\\`http://127\\.0\\.0\\.1:[0-9]+/\\?token=[0-9a-f]+\\'" url))
          (format "tarnvel-preview gave %S" url))
  ;; The server asks for the page to be shown.
  (let ((tries 0))
    (while (and (< tries 50) (not opened))
      (accept-process-output nil 0.1)
      (setq tries (1+ tries))))
  (expect (equal opened url) (format "the browser was asked to open %S" opened))
  ;; The page's event stream, as the page reads it when it connects: the
  ;; move to where point was.
  (when url
    (let ((reveal (format "event: reveal\ndata: {\"page\":%d,\"tick\":0}" header-page))
          (stream "")
          (tries 0))
      (while (and (< tries 20) (not (string-search reveal stream)))
        (setq stream (with-temp-buffer
                       (call-process "curl" nil t nil "-sN" "--max-time" "1"
                                     (replace-regexp-in-string "/\\?" "/events?" url t t))
                       (buffer-string)))
        (setq tries (1+ tries)))
      (expect (string-search reveal stream)
              (format "the preview did not start at point: %S" stream))))
  ;; A click on the page's text of line 68 (`header=0, 1'), posted as the
  ;; page posts it, moves the cursor there.
  (when url
    (goto-char (point-min))
    ;; The server takes a click once it has assembled the text (409
    ;; before, as no page can be clicked then): posted until taken.
    (let ((tries 0))
      (while (and (< tries 50)
                  (/= 0 (call-process "curl" nil nil nil "-sf" "-X" "POST" "--data-binary" ""
                                      (replace-regexp-in-string "/\\?" "/show?line=68&" url t t))))
        (accept-process-output nil 0.1)
        (setq tries (1+ tries))))
    (let ((tries 0))
      (while (and (< tries 50) (/= (line-number-at-pos) 68))
        (accept-process-output nil 0.1)
        (setq tries (1+ tries))))
    (expect (= (line-number-at-pos) 68)
            (format "the click left the cursor on line %d" (line-number-at-pos))))
  (when url
    (let* ((page (with-temp-buffer
                   (call-process "curl" nil t nil "-sf" url)
                   (buffer-string)))
           (data (and (string-match "<script id=\"briefing-data\" type=\"application/json\">\\(.*?\\)</script>" page)
                      (json-parse-string (match-string 1 page) :object-type 'plist)))
           (version (plist-get (plist-get data :live) :version))
           (gesture (json-encode `((version . ,version) (kind . "move_object") (page . 0) (tick . 120)
                                   (object . 3) (x . 1234) (y . -567))))
           (answer (generate-new-buffer "answer")))
      (expect version "no version in the page")
      ;; Posted without waiting: the server asks eglot for the edit before
      ;; it answers.
      (make-process :name "post" :buffer answer
                    :command (list "curl" "-sf" "-X" "POST" "--data-binary" gesture
                                   (replace-regexp-in-string "/\\?" "/edit?" url)))
      (let ((tries 0))
        (while (and (< tries 100) (not (equal (alpha-line) "coords0=1234, -567, 0")))
          (accept-process-output nil 0.1)
          (setq tries (1+ tries))))
      (expect (equal (alpha-line) "coords0=1234, -567, 0") (format "the drag was not made: %S" (alpha-line)))
      (expect (buffer-modified-p) "the buffer is not modified after the drag")
      (let ((tries 0))
        (while (and (< tries 50) (= 0 (buffer-size answer)))
          (accept-process-output nil 0.1)
          (setq tries (1+ tries))))
      (expect (string-match-p "\"sent\":true" (with-current-buffer answer (buffer-string)))
              (format "the page was told %S" (with-current-buffer answer (buffer-string))))
      (undo-boundary)
      (undo)
      (expect (equal (alpha-line) "coords0=3000, -200, 0") "undo did not take the drag back"))))

(ignore-errors (eglot-shutdown (eglot-current-server)))
(when failures
  (message "%s" (mapconcat #'identity failures "\n"))
  (kill-emacs 1))
(kill-emacs 0)
