;;; tarnvel-lsp.el --- briefing sources through eglot and tarnvel-lsp  -*- lexical-binding: t; -*-
;; Load this file (M-x load-file, or from init.el); *.B files then open in
;; tarnvel-mode with eglot started on tarnvel-lsp. M-x tarnvel-preview opens
;; the live preview of the buffer in a browser.
(require 'eglot)

(define-derived-mode tarnvel-mode text-mode "tarnvel"
  "Major mode for X-Wing briefing sources.")
(add-to-list 'auto-mode-alist '("\\.B\\'" . tarnvel-mode))

(defvar tarnvel-lsp-program "tarnvel-lsp"
  "The tarnvel-lsp executable.")

(defclass tarnvel-lsp-server (eglot-lsp-server) ()
  "The tarnvel-lsp language server.")

(add-to-list 'eglot-server-programs
             `(tarnvel-mode . (tarnvel-lsp-server . ,(lambda (&rest _) (list tarnvel-lsp-program)))))
(add-hook 'tarnvel-mode-hook #'eglot-ensure)

;; The edits tarnvel-lsp asks for come from gestures on the live preview
;; (an icon dragged, a caption retyped): each is made at once, without the
;; question eglot asks for other servers' edits, and is undone like typing.
(cl-defmethod eglot-handle-request
  ((_server tarnvel-lsp-server) (_method (eql workspace/applyEdit)) &key _label edit)
  "Make an edit from the live preview without asking."
  (eglot--apply-workspace-edit edit nil)
  `(:applied t))

(defun tarnvel--send-cursor ()
  "Tell the live preview where the cursor is, so it shows what is there."
  (when-let ((server (eglot-current-server)))
    (jsonrpc-notify server :tarnvel/cursor
                    (list :textDocument (eglot--TextDocumentIdentifier)
                          :position (eglot--pos-to-lsp-position)))))

(defun tarnvel-preview ()
  "Open the live preview of this source in a browser; it follows the cursor.
Gives the page's address."
  (interactive)
  (let* ((result (jsonrpc-request (eglot--current-server-or-lose) :workspace/executeCommand
                                  `(:command "tarnvel.preview"
                                    :arguments [,(eglot--path-to-uri buffer-file-name)])))
         (url (plist-get result :url)))
    (add-hook 'post-command-hook #'tarnvel--send-cursor nil t)
    (when url
      (message "tarnvel preview: %s" url)
      (browse-url url))
    url))

(provide 'tarnvel-lsp)
;;; tarnvel-lsp.el ends here
