;;; check.el --- eglot in batch mode against tarnvel-lsp  -*- lexical-binding: t; -*-
;; Opens the source TARNVEL_SOURCE (the example with a misspelt type) with
;; tarnvel-lsp.el, and checks that the diagnostics arrive, that hover on a
;; text number shows the text and that completion after `type=' offers
;; xwing. Exits 0 when all three hold.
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
(expect (seq-some (lambda (d) (= (line-number-at-pos (flymake-diagnostic-beg d)) 9))
                  (flymake-diagnostics))
        (format "no diagnostic on line 9: %S" (flymake-diagnostics)))

(defun request-at (method line column)
  (goto-char (point-min))
  (forward-line (1- line))
  (forward-char column)
  (jsonrpc-request (eglot-current-server) method (eglot--TextDocumentPositionParams)))

(let* ((hover (request-at :textDocument/hover 68 10))
       (value (plist-get (plist-get hover :contents) :value)))
  (expect (and value (string-match-p "Red Squadron" value)) (format "hover: %S" hover)))
(let* ((completion (request-at :textDocument/completion 9 5))
       (items (append (plist-get completion :items) nil)))
  (expect (seq-some (lambda (item) (equal (plist-get item :label) "xwing")) items)
          "completion did not offer xwing"))

(ignore-errors (eglot-shutdown (eglot-current-server)))
(when failures
  (message "%s" (mapconcat #'identity failures "\n"))
  (kill-emacs 1))
(kill-emacs 0)
