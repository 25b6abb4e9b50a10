;;; tarnvel-lsp.el --- briefing sources through eglot and tarnvel-lsp  -*- lexical-binding: t; -*-
;; Load this file (M-x load-file, or `(require 'tarnvel-lsp)' from init.el
;; where it is on the load-path); *.B files then open in tarnvel-mode with
;; eglot started on tarnvel-lsp. M-x tarnvel-preview opens the live preview
;; of the buffer in a browser; a click on it shows its line here.
;; eglot is part of Emacs from 29 on; Emacs 28 needs it installed.
(unless (require 'eglot nil t)
  (error "tarnvel-lsp.el needs eglot: part of Emacs 29 and later; on Emacs 28 install it (Debian: apt install elpa-eglot; elsewhere M-x package-install RET eglot)"))
(require 'browse-url)
(require 'cl-lib)

(defvar tarnvel-mode-map
  (let ((map (make-sparse-keymap)))
    ;; Completion from the server, where text-mode checks spelling.
    (define-key map (kbd "M-TAB") #'completion-at-point)
    (define-key map (kbd "C-M-i") #'completion-at-point)
    map)
  "Keys of `tarnvel-mode'.")

(define-derived-mode tarnvel-mode text-mode "tarnvel"
  "Major mode for X-Wing briefing sources.
\\{tarnvel-mode-map}"
  ;; Before eglot's own, which it adds when it starts.
  (add-hook 'completion-at-point-functions #'tarnvel-completion-at-point -50 t))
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

;; eglot 1.9 answers window/showDocument with an error: the preview's
;; address goes to the browser, a click on the preview shows the file at
;; its line.
(unless (ignore-errors (cl-find-method #'eglot-handle-request '()
                                       '(eglot-lsp-server (eql window/showDocument))))
  (cl-defmethod eglot-handle-request
    ((_server tarnvel-lsp-server) (_method (eql window/showDocument))
     &key uri external takeFocus selection &allow-other-keys)
    "Show URI: a web address in the browser, a file at SELECTION."
    (if (or (eq external t) (not (string-prefix-p "file:" uri)))
        (progn (browse-url uri) `(:success t))
      (let* ((file (eglot--uri-to-path uri))
             (buffer (or (find-buffer-visiting file) (find-file-noselect file))))
        (if (eq takeFocus :json-false)
            (display-buffer buffer)
          (pop-to-buffer buffer))
        (when selection
          (with-current-buffer buffer
            (goto-char (eglot--lsp-position-to-point (plist-get selection :start)))
            (dolist (window (get-buffer-window-list buffer nil t))
              (set-window-point window (point)))))
        `(:success t)))))

;; In a value (after `type=', `reaction=', `map_style=' or a comma) the
;; completion replaces the whole value, spaces and all ("tie fighter"),
;; not only the word before the cursor. The server's edit is made over the
;; text it was asked about: the value as typed is put back in place of the
;; chosen completion first. (eglot's own ending puts back only the symbol
;; it saw before the cursor, which is not the value: in text-mode `=' is
;; part of a symbol, so `reaction=fr' is one, and `tie f' is two.)
(defun tarnvel-completion-at-point ()
  "Complete the value at point through eglot, from the value's start."
  (when-let ((start (save-excursion
                      (when (re-search-backward "[=,][ \t]*" (line-beginning-position) t)
                        (match-end 0))))
             (found (and (fboundp 'eglot-managed-p) (eglot-managed-p)
                         (eglot-completion-at-point))))
    (let* ((typed (buffer-substring-no-properties start (point)))
           (table (nth 2 found))
           (properties (nthcdr 3 found))
           (eglot-exit (plist-get properties :exit-function)))
      (append
       (list start (nth 1 found) table)
       (plist-put
        (copy-sequence properties) :exit-function
        (lambda (proxy status)
          (let* ((item (or (get-text-property 0 'eglot--lsp-item proxy)
                           (get-text-property
                            0 'eglot--lsp-item
                            (cl-find proxy (all-completions "" table) :test #'string=))))
                 (edit (plist-get item :textEdit)))
            (if (and edit (memq status '(finished exact)))
                (progn
                  (delete-region (- (point) (length proxy)) (point))
                  (insert typed)
                  (pcase-let ((`(,beg . ,end) (eglot--range-region (plist-get edit :range))))
                    (delete-region beg end)
                    (goto-char beg)
                    (insert (plist-get edit :newText))))
              (when eglot-exit (funcall eglot-exit proxy status))))))))))

(defun tarnvel--send-cursor ()
  "Tell the live preview where the cursor is, so it shows what is there."
  (when-let ((server (eglot-current-server)))
    (jsonrpc-notify server :tarnvel/cursor
                    (list :textDocument (eglot--TextDocumentIdentifier)
                          :position (eglot--pos-to-lsp-position)))))

(defun tarnvel-preview ()
  "Open the live preview of this source in a browser; it follows the cursor.
The server asks for the page to be shown (`window/showDocument'). Gives the
page's address."
  (interactive)
  ;; The server works on the text it was sent: send what is pending first,
  ;; then the cursor, so that the page starts where it is.
  (eglot--signal-textDocument/didChange)
  (tarnvel--send-cursor)
  (let* ((result (jsonrpc-request (eglot--current-server-or-lose) :workspace/executeCommand
                                  `(:command "tarnvel.preview"
                                    :arguments [,(eglot--path-to-uri buffer-file-name)])))
         (url (plist-get result :url)))
    (add-hook 'post-command-hook #'tarnvel--send-cursor nil t)
    (when url (message "tarnvel preview: %s" url))
    url))

(provide 'tarnvel-lsp)
;;; tarnvel-lsp.el ends here
