-- Neovim's own LSP client (Neovim 0.7.2 or later) started on briefing
-- sources (*.B, *.b): put this file in your config (e.g.
-- ~/.config/nvim/lua/) and call `require('tarnvel').setup()`.
--
-- Options of setup():
--   cmd       the server, default 'tarnvel-lsp' (on the PATH)
--   warnings  the checker's -W flags, e.g. { '-Wunused' }
--   keys      false: set none of the keys below (default true)
--   open      function(url) opening a web address; default the system's
--             opener (vim.ui.open where Neovim has it, else xdg-open, open
--             on macOS, start on Windows)
local M = {}

-- The clients, one per folder: every buffer of a folder shares it.
local clients = {}

-- Opens a web address with the system's opener; true when it started.
local function open_with_system(url)
  if vim.ui and vim.ui.open then
    local ok = pcall(vim.ui.open, url)
    return ok
  end
  local cmd
  if vim.fn.has('win32') == 1 then
    cmd = { 'cmd.exe', '/c', 'start', '', url }
  elseif vim.fn.has('mac') == 1 then
    cmd = { 'open', url }
  else
    cmd = { 'xdg-open', url }
  end
  return vim.fn.jobstart(cmd, { detach = true }) > 0
end

-- window/showDocument for a Neovim without its own handler (before 0.8):
-- a web address (the live preview) goes to the opener, a file is shown in
-- a window at the start of its selection (a click on the preview).
local function show_document_handler(open)
  return function(_, params, ctx)
    if params.external then return { success = open(params.uri) and true or false } end
    local buf = vim.uri_to_bufnr(params.uri)
    vim.fn.bufload(buf)
    local win = vim.fn.bufwinid(buf)
    if win == -1 then
      win = vim.api.nvim_get_current_win()
      vim.api.nvim_win_set_buf(win, buf)
    end
    if params.takeFocus ~= false then vim.api.nvim_set_current_win(win) end
    vim.bo[buf].buflisted = true
    if params.selection then
      local client = vim.lsp.get_client_by_id(ctx.client_id)
      local row = params.selection.start.line
      local line = vim.api.nvim_buf_get_lines(buf, row, row + 1, false)[1] or ''
      local character = params.selection.start.character
      local utf16 = not client or client.offset_encoding ~= 'utf-8'
      local ok, column = pcall(vim.str_byteindex, line, character, utf16)
      vim.api.nvim_win_set_cursor(win, { row + 1, ok and column or #line })
    end
    return { success = true }
  end
end

-- The keys of Neovim's LSP documentation, for this buffer only; rename and
-- code actions where the server offers them.
local function set_keys(buf, client)
  local function map(lhs, fn, desc)
    vim.keymap.set('n', lhs, fn, { buffer = buf, silent = true, desc = desc })
  end
  local capabilities = client.server_capabilities or client.resolved_capabilities or {}
  map('K', vim.lsp.buf.hover, 'tarnvel: hover')
  map('gd', vim.lsp.buf.definition, 'tarnvel: go to definition')
  map('gr', vim.lsp.buf.references, 'tarnvel: references')
  if capabilities.codeActionProvider then
    map('<space>ca', vim.lsp.buf.code_action, 'tarnvel: code action')
  end
  if capabilities.renameProvider then map('<space>rn', vim.lsp.buf.rename, 'tarnvel: rename') end
end

-- The Vim files (syntax, file types, :make) on the runtimepath: installed
-- they are there already; beside this file in a copy of editors/ they are
-- in ../vim.
-- The client's capabilities, but for the related information of
-- diagnostics, which Neovim does not show.
local function capabilities()
  local capabilities = vim.lsp.protocol.make_client_capabilities()
  capabilities.textDocument.publishDiagnostics.relatedInformation = false
  return capabilities
end

local function add_vim_files()
  if #vim.api.nvim_get_runtime_file('syntax/tarnvel.vim', false) > 0 then return end
  local here = debug.getinfo(1, 'S').source:match('^@(.*)[/\\]') or '.'
  local vim_dir = here .. '/../vim'
  if vim.fn.filereadable(vim_dir .. '/syntax/tarnvel.vim') == 1 then
    vim.opt.runtimepath:append(vim.fn.fnamemodify(vim_dir, ':p'))
  end
end

function M.setup(options)
  options = options or {}
  add_vim_files()
  local open = options.open or open_with_system
  local handlers = {}
  if not vim.lsp.handlers['window/showDocument'] then
    handlers['window/showDocument'] = show_document_handler(open)
  end

  vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
    pattern = { '*.B', '*.b' },
    callback = function(args)
      local buf = args.buf
      vim.bo[buf].filetype = 'tarnvel'
      -- The colours of the Vim syntax file (editors/vim/syntax on the
      -- runtimepath), without waiting for semantic tokens.
      vim.bo[buf].syntax = 'tarnvel'
      vim.bo[buf].omnifunc = 'v:lua.vim.lsp.omnifunc'
      local root = vim.fn.fnamemodify(args.file, ':p:h')
      local id = clients[root]
      local client = id and vim.lsp.get_client_by_id(id)
      if not client or client.is_stopped() then
        id = vim.lsp.start_client({
          name = 'tarnvel-lsp',
          cmd = { options.cmd or 'tarnvel-lsp' },
          root_dir = root,
          init_options = { warnings = options.warnings or {} },
          -- Neovim shows a diagnostic's message but not its related
          -- information: saying so has the server write the notes (what a
          -- misspelt word may have meant, which block end is missing) into
          -- the message.
          capabilities = capabilities(),
          handlers = handlers,
          on_attach = function(attached, attached_buf)
            if options.keys ~= false then set_keys(attached_buf, attached) end
          end,
        })
        clients[root] = id
      end
      if id and not vim.lsp.buf_is_attached(buf, id) then vim.lsp.buf_attach_client(buf, id) end
    end,
  })

  -- :TarnvelPreview opens the live preview of the buffer (the server asks
  -- for it to be shown with window/showDocument; its address is also
  -- echoed). The cursor is sent as the notification tarnvel/cursor first,
  -- so the page starts where it is, and from then on at every move, so the
  -- page shows what the cursor is on.
  vim.api.nvim_create_user_command('TarnvelPreview', function()
    local buf = vim.api.nvim_get_current_buf()
    local uri = vim.uri_from_bufnr(buf)
    for _, client in pairs(vim.lsp.buf_get_clients(buf)) do
      if client.name == 'tarnvel-lsp' then
        local function send_cursor()
          local cursor = vim.api.nvim_win_get_cursor(0)
          local line = vim.api.nvim_buf_get_lines(buf, cursor[1] - 1, cursor[1], false)[1] or ''
          client.notify('tarnvel/cursor', {
            textDocument = { uri = uri },
            position = { line = cursor[1] - 1, character = vim.str_utfindex(line, cursor[2]) },
          })
        end
        send_cursor()
        client.request('workspace/executeCommand', { command = 'tarnvel.preview', arguments = { uri } },
          function(_, result)
            if result and result.url then print('tarnvel preview: ' .. result.url) end
          end, buf)
        -- One autocommand a buffer, however often the command is given.
        vim.api.nvim_create_autocmd({ 'CursorMoved', 'CursorMovedI' }, {
          group = vim.api.nvim_create_augroup('tarnvel_cursor_' .. buf, { clear = true }),
          buffer = buf,
          callback = send_cursor,
        })
      end
    end
  end, {})
end

return M
